// SPDX-License-Identifier: GPL-3.0-or-later
// Where the room of a window larger than its designed size goes. Each control
// is added at the place it has at the designed size, with its share of the
// extra width and height: moved right or down by a share, made wider or
// taller by a share. At the designed size every control stands where it was
// placed.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace quorvel {

struct RoomShare {
  double move_x = 0;  // of the extra width, to the left edge
  double move_y = 0;  // of the extra height, to the top edge
  double grow_x = 0;  // of the extra width, to the width
  double grow_y = 0;  // of the extra height, to the height
};

class RoomLayout {
 public:
  // Adds widget with its present geometry as its place at the designed size.
  void Add(QWidget* widget, RoomShare share);

  // Places every control for `extra` room beyond the designed size; a
  // negative extra counts as none (the window is never smaller than designed).
  void Apply(QSize extra) const;

 private:
  struct Entry {
    QPointer<QWidget> widget;
    QRect base;
    RoomShare share;
  };
  std::vector<Entry> entries_;
};

}  // namespace quorvel
