// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nconvert/palette.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace quorvel {
namespace {

// One distinct colour and the number of pixels that have it.
struct ColourCount {
  QRgb colour;
  std::uint64_t pixels;
};

// Channels 0 to 3 are red, green, blue and alpha; any other number also gives alpha.
int Channel(QRgb c, int ch) {
  switch (ch) {
    case 0:
      return qRed(c);
    case 1:
      return qGreen(c);
    case 2:
      return qBlue(c);
    default:
      return qAlpha(c);
  }
}

// A group of distinct colours: the index range [begin, end) in the shared list.
struct Box {
  std::size_t begin;
  std::size_t end;
  int widest_channel = 0;
  int range = 0;
  std::uint64_t pixels = 0;
};

// Finds each channel's spread over the box, the channel with the widest spread and the box's total
// pixels. Range starts at -1, so a one-colour box still gets range 0 on red; ties keep the earlier
// channel.
void Measure(Box& box, const std::vector<ColourCount>& colours) {
  std::array<int, 4> lo{255, 255, 255, 255};
  std::array<int, 4> hi{0, 0, 0, 0};
  box.pixels = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      lo[ch] = std::min(lo[ch], Channel(colours[i].colour, ch));
      hi[ch] = std::max(hi[ch], Channel(colours[i].colour, ch));
    }
    box.pixels += colours[i].pixels;
  }
  box.range = -1;
  for (int ch = 0; ch < 4; ++ch) {
    if (hi[ch] - lo[ch] > box.range) {
      box.range = hi[ch] - lo[ch];
      box.widest_channel = ch;
    }
  }
}

QRgb MeanColour(const Box& box, const std::vector<ColourCount>& colours) {
  std::array<std::uint64_t, 4> sum{};
  for (std::size_t i = box.begin; i < box.end; ++i)
    for (int ch = 0; ch < 4; ++ch)
      sum[ch] += std::uint64_t(Channel(colours[i].colour, ch)) * colours[i].pixels;
  // Pixel-weighted mean per channel, rounded to nearest by adding half the count. Red 0 on one
  // pixel and 255 on three gives (765 + 2) / 4 = 191.
  auto mean = [&](int ch) { return int((sum[ch] + box.pixels / 2) / box.pixels); };
  return qRgba(mean(0), mean(1), mean(2), mean(3));
}

}  // namespace

QImage ReduceColors(const QImage& img, int max_colors) {
  const QImage src = img.convertToFormat(QImage::Format_ARGB32);
  // Counts below 2 become 2 and counts above 256 become 256, the number of values an 8-bit index
  // can take.
  max_colors = std::clamp(max_colors, 2, 256);

  QHash<QRgb, std::uint64_t> histogram;
  for (int y = 0; y < src.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < src.width(); ++x) ++histogram[line[x]];
  }
  std::vector<ColourCount> colours;
  colours.reserve(histogram.size());
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) colours.push_back({it.key(), it.value()});
  // A fixed order keeps the output the same from run to run.
  std::sort(colours.begin(), colours.end(),
            [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });

  std::vector<Box> boxes;
  if (!colours.empty()) {
    boxes.push_back({0, colours.size()});
    Measure(boxes.back(), colours);
  }
  while (boxes.size() < std::size_t(max_colors)) {
    // Split the group with the widest spread that still holds two colours.
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      const bool a_splittable = a.end - a.begin > 1, b_splittable = b.end - b.begin > 1;
      if (a_splittable != b_splittable) return b_splittable;
      return a.range < b.range;
    });
    if (widest->end - widest->begin < 2) break;  // every colour has its own entry
    Box box = *widest;
    const int ch = box.widest_channel;
    // Only this box's slice is reordered, along its widest channel; the other boxes keep their
    // index ranges.
    std::sort(colours.begin() + box.begin, colours.begin() + box.end,
              [ch](const ColourCount& a, const ColourCount& b) {
                return Channel(a.colour, ch) < Channel(b.colour, ch);
              });
    // The pixel-weighted median, kept inside so both halves hold a colour.
    std::uint64_t seen = 0;
    // The cut stays between begin + 1 and end - 1. For three colours of 1, 1 and 6 pixels, seen
    // reaches only 2 of 8, so the cut falls before the last colour: the halves hold two colours
    // and one.
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i < box.end - 1; ++i) {
      seen += colours[i].pixels;
      cut = i + 1;
      if (seen * 2 >= box.pixels) break;
    }
    Box lower{box.begin, cut};
    Box upper{cut, box.end};
    Measure(lower, colours);
    Measure(upper, colours);
    *widest = lower;
    boxes.push_back(upper);
  }

  QList<QRgb> palette;
  QHash<QRgb, int> index_of;
  index_of.reserve(colours.size());
  for (const Box& box : boxes) {
    const int index = int(palette.size());
    // A box of one colour keeps that colour exactly; a larger box takes its weighted mean.
    palette.append(box.end - box.begin == 1 ? colours[box.begin].colour : MeanColour(box, colours));
    // Every distinct colour maps to its box's index, so each source pixel finds its entry in the
    // loop below.
    for (std::size_t i = box.begin; i < box.end; ++i) index_of.insert(colours[i].colour, index);
  }

  QImage out(src.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  for (int y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* o = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) o[x] = uchar(index_of.value(in[x]));
  }
  return out;
}

}  // namespace quorvel
