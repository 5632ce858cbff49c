// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of one housekeeping packet, as hex and as bits, in rows of
// kBytesPerRow bytes:
//
//   0000  15 97 33 0A   00010101 10010111 00110011 00001010   1-32
//
// The offset (hex), the bytes in hex, the same bytes bit by bit, the packet
// bits the row holds (1-based, most significant bit of the packet first).
// One field (a channel's bits) is highlighted, across byte edges and rows as
// it runs. The current byte carries a frame: the arrow keys move it, Enter or
// Space chooses the channel that holds it. A click on a bit asks for the
// channel that holds that bit.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>

#include "decode/telemetry.h"

namespace quorvel {

class PacketBytesGrid final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBytesPerRow = 4;
  static constexpr int kRows = (static_cast<int>(kPacketSize) + kBytesPerRow - 1) / kBytesPerRow;
  static constexpr int kBits = static_cast<int>(kPacketSize) * 8;

  explicit PacketBytesGrid(QWidget* parent = nullptr);

  // The packet to show; without one the cells stay empty (the layout, the
  // highlight and the choosing by click stay).
  void SetPacket(const std::array<std::uint8_t, kPacketSize>& packet);
  void ClearPacket();
  bool hasPacket() const { return has_packet_; }

  // Highlights packet bits first_bit .. first_bit + bits - 1 (1-based); no
  // bits, no highlight.
  void SetHighlight(int first_bit, int bits);
  bool IsHighlighted(int bit) const {
    return bit >= highlight_first_ && bit < highlight_first_ + highlight_bits_;
  }

  // The byte with the frame, 0 .. kPacketSize - 1.
  int currentByte() const { return current_byte_; }
  void SetCurrentByte(int byte);

  // Where packet bit `bit` (1-based) and byte `byte` (from 0) are drawn, in
  // the grid's coordinates; the bit at a point, 0 where none is.
  QRect bitRect(int bit) const;
  QRect hexRect(int byte) const;
  int BitAt(QPoint point) const;

  QSize sizeHint() const override;

 signals:
  // The operator clicked packet bit `bit`.
  void bitClicked(int bit);
  // Enter or Space on the current byte.
  void byteChosen(int byte);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int RowTop(int row) const { return margin_ + row * line_height_; }
  int ByteLeft(int column) const { return bits_left_ + column * byte_width_; }
  // The highlight's band in one row: from the left of its first bit to the
  // right of its last, the gaps between bytes included.
  QRect HighlightBand(int row) const;

  // The digits drawn once per screen scale and then copied: a thousand
  // bits laid out as text each time would cost more than a live record's
  // whole refresh.
  struct Glyphs {
    qreal scale = 0;
    QPixmap zero, one, no_bit;           // a bit cell's digit, or its mark without a packet
    std::array<QPixmap, 16> hex;         // one hex digit
    QPixmap no_hex;                      // a hex digit's mark without a packet
    std::array<QPixmap, kRows> offsets;  // each row's first byte, "0000"
    std::array<QPixmap, kRows> ranges;   // each row's bits, "1-32"
  };
  const Glyphs& GlyphsFor(qreal scale);
  QPixmap Glyph(const QString& text, const QColor& colour, int width, qreal scale,
                Qt::Alignment align = Qt::AlignCenter) const;

  QFont font_;
  Glyphs glyphs_;
  int char_width_ = 0;
  int line_height_ = 0;
  int margin_ = 0;
  int hex_left_ = 0;
  int bits_left_ = 0;
  int bit_width_ = 0;
  int byte_width_ = 0;  // eight bits and the gap before the next byte
  int range_left_ = 0;
  int width_ = 0;

  std::array<std::uint8_t, kPacketSize> packet_{};
  bool has_packet_ = false;
  int highlight_first_ = 0;
  int highlight_bits_ = 0;
  int current_byte_ = 0;
};

}  // namespace quorvel
