// SPDX-License-Identifier: GPL-3.0-or-later
// Colour reduction for the converter: an image becomes an indexed one with at
// most a given number of palette entries.
#pragma once

#include <QImage>

namespace quorvel {

// Returns img as an 8-bit indexed image with at most max_colors (2..256)
// palette entries, alpha included. An image that already has no more colours
// keeps every pixel exactly; otherwise the colours are grouped by median cut
// (each group split at the pixel-weighted median of its widest channel) and
// every pixel takes the weighted mean of its group.
QImage ReduceColors(const QImage& img, int max_colors);

}  // namespace quorvel
