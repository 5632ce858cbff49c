// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame_length_list.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

FrameLengthList::FrameLengthList(std::size_t capacity) : capacity_(capacity) {}

void FrameLengthList::Append(const std::vector<std::size_t>& lengths) {
  // Lengths that would be dropped at once are not taken at all.
  const std::size_t taken = std::min(lengths.size(), capacity_);
  // Only the last `taken` lengths are copied: with capacity 3 and lengths {10, 20, 30, 40, 50},
  // just {30, 40, 50} go in.
  lengths_.insert(lengths_.end(), lengths.end() - static_cast<std::ptrdiff_t>(taken), lengths.end());
  // The oldest are then dropped from the front: with 2 kept and 3 appended at capacity 3, the
  // first 2 are erased.
  if (lengths_.size() > capacity_)
    lengths_.erase(lengths_.begin(),
                   lengths_.begin() + static_cast<std::ptrdiff_t>(lengths_.size() - capacity_));
}

QString FrameLengthList::Text() const {
  QString text;
  for (const std::size_t n : lengths_) {
    // The separator comes before every length but the first, so no '\n' trails the text.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::number(n);
  }
  return text;
}

}  // namespace quorvel
