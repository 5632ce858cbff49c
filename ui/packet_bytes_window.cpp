// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/packet_bytes_window.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <string>

#include "decode/packet_field.h"
#include "decode/value_text.h"
#include "ui/packet_bytes_grid.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// The length is passed explicitly, so the view need not end in a null character and may hold
// embedded ones.
QString QtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Binary digits in groups of four from the right: "1010 1011 0110".
QString GroupedBinary(const std::string& digits) {
  QString text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes before digit i whenever the digits left from i are a multiple of four, so the
    // groups line up from the right: "1010101101" (10 digits) gets spaces before digits 2 and 6,
    // giving "10 1010 1101"; an empty string gives empty text.
    if (i > 0 && (digits.size() - i) % 4 == 0) text += QLatin1Char(' ');
    text += QLatin1Char(digits[i]);
  }
  return text;
}

QLabel* ReadingLabel(QWidget* parent, const char* name) {
  // Each label is a child of the window, so Qt deletes it with the window; the object name lets it
  // be found by name and the text can be selected for copying.
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(FixedFont(9));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// definition_ is declared before rows_, so it is initialised first and rows_ can span its
// channels; the parameter `definition` is empty after the move, so rows_ must read from
// definition_ and not from it.
PacketBytesWindow::PacketBytesWindow(char decimal_separator, std::shared_ptr<const Definition> definition,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      definition_(std::move(definition)),
      rows_(definition_->channels()),
      decimal_separator_(decimal_separator) {
  setObjectName(QStringLiteral("PacketBytesWindow"));
  setWindowTitle(QStringLiteral("Packet Bytes"));
  setFont(DialogFont());

  grid_ = new PacketBytesGrid(this);
  channel_label_ = ReadingLabel(this, "PacketChannel");
  field_label_ = ReadingLabel(this, "PacketField");
  raw_hex_ = ReadingLabel(this, "PacketRawHex");
  raw_decimal_ = ReadingLabel(this, "PacketRawDecimal");
  raw_binary_ = ReadingLabel(this, "PacketRawBinary");
  value_ = ReadingLabel(this, "PacketValue");

  auto* readings = new QFormLayout;
  readings->addRow(QStringLiteral("Channel"), channel_label_);
  readings->addRow(QStringLiteral("Field"), field_label_);
  readings->addRow(QStringLiteral("Raw hex"), raw_hex_);
  readings->addRow(QStringLiteral("Raw decimal"), raw_decimal_);
  readings->addRow(QStringLiteral("Raw binary"), raw_binary_);
  readings->addRow(QStringLiteral("Value"), value_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addLayout(readings);
  layout->addStretch(1);

  connect(grid_, &PacketBytesGrid::bitClicked, this, &PacketBytesWindow::ChooseChannelAtBit);
  connect(grid_, &PacketBytesGrid::byteChosen, this, &PacketBytesWindow::ChooseChannelInByte);
  // Runs before any record arrives: the grid highlights the current channel's field and the four
  // reading labels show the no-value mark.
  ShowField();
}

void PacketBytesWindow::ShowBeside(const QWidget& main) {
  // Placement is worked out only while hidden, so a window the operator has moved stays where it
  // is when this is called again.
  if (!isVisible()) {
    // Sizes the window to its contents first, so width() and height() below are the sizes that
    // must fit on the screen.
    adjustSize();
    const QRect frame = main.frameGeometry();
    // QRect::right() is inclusive (left + width - 1), so right() + 1 is the first column past the
    // main window's frame.
    QPoint at(frame.right() + 1, frame.top());
    if (const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen()) {
      const QRect room = screen->availableGeometry();
      // With the available area 0..1919, the main frame at 1000..1599 and a window 500 wide: 1600
      // + 500 > 1920, so x becomes max(0, 1000 - 500) = 500, to the left of the main window.
      if (at.x() + width() > room.right() + 1) at.setX(std::max(room.left(), frame.left() - width()));
      // The upper bound is kept at or above room.top() because std::clamp needs lo <= hi; a window
      // taller than the screen is then pinned to the top.
      at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(at);
  }
  show();
  raise();
  activateWindow();
  // The grid gets the focus so its arrow keys, Enter and Space work at once.
  grid_->setFocus();
}

void PacketBytesWindow::ShowRecord(const TelemetryRecord* record) {
  // The record is copied, since it is read only during this call; on null the old packet_ and
  // values_ stay, but has_record_ hides them in ShowField.
  has_record_ = record != nullptr;
  if (record) {
    packet_ = record->packet;
    values_ = record->values;
    grid_->SetPacket(packet_);
  } else {
    grid_->ClearPacket();
  }
  ShowField();
}

void PacketBytesWindow::SetChannel(ChannelIndex k) {
  channel_ = k;
  ShowField();
}

void PacketBytesWindow::ChooseChannelAtBit(int bit) {
  // The bit's row position in rows_ is turned into a channel through FromNumber; channel_ is not
  // changed here, so the highlight moves only when SetChannel is called.
  const std::optional<std::size_t> row = RowAtBit(rows_, bit);
  if (!row) return;  // a bit no channel uses
  if (const std::optional<ChannelIndex> k = definition_->FromNumber(static_cast<std::int64_t>(*row))) {
    emit channelClicked(*k);
  }
}

void PacketBytesWindow::ChooseChannelInByte(int byte) {
  // The channel of the byte's first bit that any channel uses.
  for (int bit = byte * 8 + 1; bit <= byte * 8 + 8; ++bit) {
    if (RowAtBit(rows_, bit)) {
      ChooseChannelAtBit(bit);
      return;
    }
  }
}

void PacketBytesWindow::ShowField() {
  // A channel outside rows_ falls back to a default-constructed ChannelIndex before rows_ is
  // indexed.
  if (static_cast<std::size_t>(channel_) >= rows_.size()) channel_ = ChannelIndex();
  const ChannelDefinition& row = rows_[static_cast<std::size_t>(channel_)];
  grid_->SetHighlight(row.first_bit, row.bits);
  channel_label_->setText(QStringLiteral("%1 (channel %2)").arg(QtText(row.caption)).arg(channel_.number()));
  // For example, first_bit 9 and 4 bits give last_bit 12 and the text "bits 9-12 (4 bits,
  // unsigned)".
  const int last_bit = row.first_bit + row.bits - 1;
  field_label_->setText((row.bits == 1 ? QStringLiteral("bit %1").arg(row.first_bit)
                                       : QStringLiteral("bits %1-%2").arg(row.first_bit).arg(last_bit)) +
                        QStringLiteral(" (%1 bit%2, %3)")
                            .arg(row.bits)
                            .arg(row.bits == 1 ? QString() : QStringLiteral("s"))
                            .arg(row.is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned")));
  // With no record, or when the record's values do not reach this channel, all four readings show
  // the same mark instead of stale numbers.
  if (!has_record_ || static_cast<std::size_t>(channel_) >= values_.size()) {
    const QString none = QStringLiteral("\u2014");
    for (QLabel* label : {raw_hex_, raw_decimal_, raw_binary_, value_}) label->setText(none);
    return;
  }
  // The raw field is read from the packet_ copy; hex and binary use the field's width in bits, and
  // decimal uses the value ReadChannelField gives.
  const FieldReading field = ReadChannelField(packet_, row);
  raw_hex_->setText(QStringLiteral("0x") + QString::fromStdString(FieldHexText(field.bits, row.bits)));
  raw_decimal_->setText(QString::number(field.raw));
  raw_binary_->setText(GroupedBinary(FieldBinaryText(field.bits, row.bits)));
  // The value goes through DisplayText with the panel's decimal separator, so it reads as the
  // panel writes it; the unit follows after a space only when the channel has one.
  QString value = QtText(
      definition_->DisplayText(channel_, values_[static_cast<std::size_t>(channel_)], decimal_separator_));
  if (!row.unit.empty()) value += QLatin1Char(' ') + QtText(row.unit);
  value_->setText(value);
}

}  // namespace quorvel
