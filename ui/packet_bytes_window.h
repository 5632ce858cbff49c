// SPDX-License-Identifier: GPL-3.0-or-later
// The Packet Bytes window: the housekeeping packet of the record on view, its
// bytes in hex and in bits, and the chosen channel's field in it. Beside the
// grid it reads the chosen channel's field: where it lies, the raw value in
// hex, decimal and binary, and the calibrated value as the panel shows it.
//
// It follows the record the channel panel shows (a file stepped through, the
// newest record on the live link) and the channel chosen in the panel; a
// click on a bit, or Enter on the current byte, chooses the channel that
// holds it (the first one where fields overlap), as a click on the channel's
// option button does.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <span>

#include "decode/definition.h"
#include "decode/telemetry.h"

class QLabel;

namespace quorvel {

class PacketBytesGrid;

class PacketBytesWindow final : public QWidget {
  Q_OBJECT

 public:
  // decimal_separator: the one the panel writes values with.
  // Shows the fields of `definition`, the definition of the records shown.
  PacketBytesWindow(char decimal_separator, std::shared_ptr<const Definition> definition,
                    QWidget* parent = nullptr);

  // Shows the window beside `main` (to its right where the screen has room,
  // else to its left), brought to the front.
  void ShowBeside(const QWidget& main);

  PacketBytesGrid* grid() const { return grid_; }
  ChannelIndex channel() const { return channel_; }
  QLabel* channelLabel() const { return channel_label_; }
  QLabel* fieldLabel() const { return field_label_; }
  QLabel* rawHexLabel() const { return raw_hex_; }
  QLabel* rawDecimalLabel() const { return raw_decimal_; }
  QLabel* rawBinaryLabel() const { return raw_binary_; }
  QLabel* valueLabel() const { return value_; }

 public slots:
  // The record now on view (null: none); read during the call only.
  void ShowRecord(const quorvel::TelemetryRecord* record);
  // The chosen channel, as the panel's selection says.
  void SetChannel(quorvel::ChannelIndex k);

 signals:
  // The operator chose channel k in the grid.
  void channelClicked(quorvel::ChannelIndex k);

 private:
  void ChooseChannelAtBit(int bit);
  void ChooseChannelInByte(int byte);
  void ShowField();

  // The channels whose fields the packet holds, in the record's order.
  std::shared_ptr<const Definition> definition_;
  std::span<const ChannelDefinition> rows_;
  char decimal_separator_;
  PacketBytesGrid* grid_ = nullptr;
  QLabel* channel_label_ = nullptr;
  QLabel* field_label_ = nullptr;
  QLabel* raw_hex_ = nullptr;
  QLabel* raw_decimal_ = nullptr;
  QLabel* raw_binary_ = nullptr;
  QLabel* value_ = nullptr;

  ChannelIndex channel_ = 0;
  bool has_record_ = false;
  std::array<std::uint8_t, kPacketSize> packet_{};
  std::vector<double> values_;
};

}  // namespace quorvel
