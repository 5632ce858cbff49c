// SPDX-License-Identifier: GPL-3.0-or-later
// A rectangle in twips (1/1440 inch), as the window's layout is designed.
#pragma once

namespace quorvel {

// Left, top, width and height, measured from the top-left corner of the
// control's container.
struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TwipsRect&) const = default;
};

}  // namespace quorvel
