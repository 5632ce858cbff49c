// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/room_layout.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// A share of the room, in whole pixels; shares that add up to the whole
// never add up to more than it.
int Part(double share, int room) { return static_cast<int>(std::floor(share * room)); }

}  // namespace

void RoomLayout::Add(QWidget* widget, RoomShare share) {
  entries_.push_back({QPointer<QWidget>(widget), widget->geometry(), share});
}

void RoomLayout::Apply(QSize extra) const {
  const int dx = std::max(0, extra.width());
  const int dy = std::max(0, extra.height());
  for (const Entry& e : entries_) {
    if (e.widget.isNull()) continue;
    QRect r = e.base.translated(Part(e.share.move_x, dx), Part(e.share.move_y, dy));
    r.setSize(e.base.size() + QSize(Part(e.share.grow_x, dx), Part(e.share.grow_y, dy)));
    if (e.widget->geometry() != r) e.widget->setGeometry(r);
  }
}

}  // namespace quorvel
