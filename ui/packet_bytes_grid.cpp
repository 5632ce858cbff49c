// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/packet_bytes_grid.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "decode/bitfield.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// Only the chosen channel's bits get this band; a byte that holds any of those bits gets the
// kChosenYellow fill behind its hex pair instead.
const QColor kFieldColour{255, 214, 102};  // the chosen channel's bits
const QColor kZeroBitText{150, 150, 150};  // a 0 reads quieter than a 1
const QColor kMarginText{110, 110, 110};   // offsets and bit numbers
const QColor kCursorColour{0, 84, 166};

// The packet size as an int, so byte indices can be compared and clamped against it without mixing
// signed and unsigned values.
int ByteCount() { return static_cast<int>(kPacketSize); }

}  // namespace

// Every column position below is derived once from the fixed font's metrics. StrongFocus lets the
// arrow keys reach keyPressEvent after a click or a tab.
PacketBytesGrid::PacketBytesGrid(QWidget* parent) : QWidget(parent), font_(FixedFont(9)) {
  setObjectName(QStringLiteral("PacketBytesGrid"));
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, kBoxWhite);
  setPalette(p);

  const QFontMetrics metrics(font_);
  // At least one pixel, so the column offsets derived from it keep increasing even when the font
  // reports no advance.
  char_width_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  line_height_ = metrics.height() + 4;
  margin_ = char_width_;
  // "0000", two blanks, the hex pairs (three characters each), a blank, then
  // the bits, each a little wider than a digit so that one can be aimed at.
  hex_left_ = margin_ + 6 * char_width_;
  // For example, a 7-pixel digit with 8 bytes per row gives hex_left_ 7 + 42 = 49 and bits_left_
  // 49 + 168 + 7 = 224, with bit_width_ 11 and byte_width_ 95.
  bits_left_ = hex_left_ + kBytesPerRow * 3 * char_width_ + char_width_;
  bit_width_ = char_width_ + 4;
  byte_width_ = 8 * bit_width_ + char_width_;
  range_left_ = bits_left_ + kBytesPerRow * byte_width_ + char_width_;
  // Nine digit widths of room for the row's "first-last" bit range text.
  width_ = range_left_ + 9 * char_width_ + margin_;
  // This must come after width_ and line_height_ are set, because sizeHint is built from them; the
  // grid then never shrinks below its full layout.
  setMinimumSize(sizeHint());
}

QSize PacketBytesGrid::sizeHint() const { return {width_, 2 * margin_ + kRows * line_height_}; }

// A packet equal to the one shown causes no repaint. The first packet always repaints, because
// has_packet_ starts false.
void PacketBytesGrid::SetPacket(const std::array<std::uint8_t, kPacketSize>& packet) {
  if (has_packet_ && packet == packet_) return;
  packet_ = packet;
  has_packet_ = true;
  update();
}

// The old bytes stay in packet_, but with has_packet_ false the paint shows dots in place of
// digits.
void PacketBytesGrid::ClearPacket() {
  if (!has_packet_) return;
  has_packet_ = false;
  update();
}

// first_bit counts from 1. A zero or negative count means no highlight.
void PacketBytesGrid::SetHighlight(int first_bit, int bits) {
  if (first_bit == highlight_first_ && bits == highlight_bits_) return;
  highlight_first_ = first_bit;
  highlight_bits_ = std::max(0, bits);
  update();
}

// A byte out of range lands on the nearest end rather than being refused.
void PacketBytesGrid::SetCurrentByte(int byte) {
  byte = std::clamp(byte, 0, ByteCount() - 1);
  if (byte == current_byte_) return;
  current_byte_ = byte;
  update();
}

// Bit 1 is the most significant bit of byte 0. For example, bit 10 gives at 9, byte 1, position 1:
// the second-highest bit of byte 1. A bit outside 1..kBits gives a null rect.
QRect PacketBytesGrid::bitRect(int bit) const {
  if (bit < 1 || bit > kBits) return {};
  const int at = bit - 1;
  const int byte = at / 8;
  const int row = byte / kBytesPerRow;
  const int column = byte % kBytesPerRow;
  return {ByteLeft(column) + (at % 8) * bit_width_, RowTop(row), bit_width_, line_height_};
}

QRect PacketBytesGrid::hexRect(int byte) const {
  if (byte < 0 || byte >= ByteCount()) return {};
  const int row = byte / kBytesPerRow;
  const int column = byte % kBytesPerRow;
  // The pair with half a character of room on either side.
  return {hex_left_ + column * 3 * char_width_ - char_width_ / 2, RowTop(row), 3 * char_width_, line_height_};
}

// This is the inverse of bitRect, with 0 for no bit. The y < margin_ test is needed because
// integer division truncates toward zero, so a point just above the grid would compute row 0.
int PacketBytesGrid::BitAt(QPoint point) const {
  const int row = (point.y() - margin_) / line_height_;
  if (point.y() < margin_ || row >= kRows) return 0;
  const int x = point.x() - bits_left_;
  if (x < 0) return 0;
  const int column = x / byte_width_;
  const int in_byte = (x % byte_width_) / bit_width_;
  // An x inside the spacing after a byte's eight bits gives in_byte 8.
  if (column >= kBytesPerRow || in_byte >= 8) return 0;  // past the row, or in the gap after a byte
  const int byte = row * kBytesPerRow + column;
  if (byte >= ByteCount()) return 0;
  return byte * 8 + in_byte + 1;
}

QRect PacketBytesGrid::HighlightBand(int row) const {
  const int row_first = row * kBytesPerRow * 8 + 1;
  const int row_last = std::min(row_first + kBytesPerRow * 8 - 1, kBits);
  const int first = std::max(highlight_first_, row_first);
  const int last = std::min(highlight_first_ + highlight_bits_ - 1, row_last);
  if (highlight_bits_ <= 0 || first > last) return {};
  return bitRect(first).united(bitRect(last));
}

// Each glyph is rendered once at device resolution, so painting copies pixmaps instead of laying
// out text for every digit.
QPixmap PacketBytesGrid::Glyph(const QString& text, const QColor& colour, int width, qreal scale,
                               Qt::Alignment align) const {
  QPixmap glyph(QSize(width, line_height_) * scale);
  glyph.setDevicePixelRatio(scale);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setFont(font_);
  painter.setPen(colour);
  painter.drawText(QRect(0, 0, width, line_height_), align, text);
  return glyph;
}

// The cache is rebuilt only when the device pixel ratio differs from the one it was built for.
const PacketBytesGrid::Glyphs& PacketBytesGrid::GlyphsFor(qreal scale) {
  if (glyphs_.scale == scale) return glyphs_;
  glyphs_.scale = scale;
  glyphs_.zero = Glyph(QStringLiteral("0"), kZeroBitText, bit_width_, scale);
  glyphs_.one = Glyph(QStringLiteral("1"), Qt::black, bit_width_, scale);
  glyphs_.no_bit = Glyph(QStringLiteral("\u00B7"), kZeroBitText, bit_width_, scale);
  for (int d = 0; d < 16; ++d)
    glyphs_.hex[static_cast<std::size_t>(d)] =
        Glyph(QString(QLatin1Char(HexDigit(d))), Qt::black, char_width_, scale);
  glyphs_.no_hex = Glyph(QStringLiteral("\u00B7"), kZeroBitText, char_width_, scale);
  for (int row = 0; row < kRows; ++row) {
    const int first_byte = row * kBytesPerRow;
    const int first_bit = first_byte * 8 + 1;
    const int bytes = std::min(kBytesPerRow, ByteCount() - first_byte);
    const auto r = static_cast<std::size_t>(row);
    // Four upper-case hex digits; byte 32 reads "0020".
    glyphs_.offsets[r] = Glyph(QStringLiteral("%1").arg(first_byte, 4, 16, QLatin1Char('0')).toUpper(),
                               kMarginText, 4 * char_width_, scale, Qt::AlignVCenter | Qt::AlignLeft);
    // The row's bit range; a last row with fewer bytes ends at the packet's final bit.
    glyphs_.ranges[r] = Glyph(QStringLiteral("%1-%2").arg(first_bit).arg(first_bit + bytes * 8 - 1),
                              kMarginText, width_ - range_left_, scale, Qt::AlignVCenter | Qt::AlignLeft);
  }
  return glyphs_;
}

void PacketBytesGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  const Glyphs& glyphs = GlyphsFor(devicePixelRatioF());

  for (int row = 0; row < kRows; ++row) {
    const QRect line(0, RowTop(row), width(), line_height_);
    // Rows outside the area to be repainted are skipped.
    if (!line.intersects(dirty)) continue;

    // The band is filled before the digits, so they are drawn on top of it.
    if (const QRect band = HighlightBand(row); !band.isNull()) painter.fillRect(band, kFieldColour);

    const int first_byte = row * kBytesPerRow;
    const int bytes = std::min(kBytesPerRow, ByteCount() - first_byte);
    painter.drawPixmap(margin_, line.top(), glyphs.offsets[static_cast<std::size_t>(row)]);
    painter.drawPixmap(range_left_, line.top(), glyphs.ranges[static_cast<std::size_t>(row)]);

    for (int column = 0; column < bytes; ++column) {
      const int byte = first_byte + column;
      const QRect hex = hexRect(byte);
      // Byte b covers bits 8b+1..8b+8, so byte 2 covers 17..24. It is in the field when the
      // highlight starts no later than its last bit and ends no earlier than its first.
      const bool in_field = highlight_bits_ > 0 && highlight_first_ <= byte * 8 + 8 &&
                            highlight_first_ + highlight_bits_ - 1 >= byte * 8 + 1;
      if (in_field) painter.fillRect(hex, kChosenYellow);
      // The two digits are centred in the three-character cell.
      const int hex_left = hex.left() + (hex.width() - 2 * char_width_) / 2;
      const std::uint8_t value = packet_[static_cast<std::size_t>(byte)];
      // The high nibble indexes the digit glyph table.
      painter.drawPixmap(hex_left, line.top(), has_packet_ ? glyphs.hex[value >> 4] : glyphs.no_hex);
      painter.drawPixmap(hex_left + char_width_, line.top(),
                         has_packet_ ? glyphs.hex[value & 0xF] : glyphs.no_hex);
      const int bits_left = ByteLeft(column);
      for (int i = 0; i < 8; ++i) {
        const QPixmap& digit = !has_packet_                     ? glyphs.no_bit
                               : ((value >> (7 - i)) & 1U) != 0 ? glyphs.one
                                                                : glyphs.zero;
        painter.drawPixmap(bits_left + i * bit_width_, line.top(), digit);
      }
    }
  }

  // The current byte: a frame round its hex pair and round its bits.
  painter.setPen(QPen(kCursorColour, hasFocus() ? 2 : 1));
  painter.setBrush(Qt::NoBrush);
  // The rects are inset by one pixel so the frame's pen stays inside the cell.
  painter.drawRect(hexRect(current_byte_).adjusted(1, 1, -1, -1));
  painter.drawRect(
      bitRect(current_byte_ * 8 + 1).united(bitRect(current_byte_ * 8 + 8)).adjusted(1, 1, -1, -1));
}

void PacketBytesGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A bit is tried first; failing that, the hex cells are searched. A press elsewhere does
  // nothing.
  const QPoint at = event->position().toPoint();
  if (const int bit = BitAt(at); bit != 0) {
    // A bit click also moves the current byte to the byte that holds it.
    SetCurrentByte((bit - 1) / 8);
    emit bitClicked(bit);
    return;
  }
  for (int byte = 0; byte < ByteCount(); ++byte) {
    if (hexRect(byte).contains(at)) {
      SetCurrentByte(byte);
      return;
    }
  }
}

void PacketBytesGrid::keyPressEvent(QKeyEvent* event) {
  int to = current_byte_;
  switch (event->key()) {
    case Qt::Key_Left:
      to -= 1;
      break;
    case Qt::Key_Right:
      to += 1;
      break;
    case Qt::Key_Up:
      // Up and Down step one row, i.e. kBytesPerRow bytes.
      to -= kBytesPerRow;
      break;
    case Qt::Key_Down:
      to += kBytesPerRow;
      break;
    case Qt::Key_Home:
      to = 0;
      break;
    case Qt::Key_End:
      to = ByteCount() - 1;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Confirms the current byte without moving it.
      emit byteChosen(current_byte_);
      return;
    default:
      // Other keys go to QWidget, so shortcuts and focus changes still work.
      QWidget::keyPressEvent(event);
      return;
  }
  // A step past the first or the last byte stays where it is.
  if (to >= 0 && to < ByteCount()) SetCurrentByte(to);
}

}  // namespace quorvel
