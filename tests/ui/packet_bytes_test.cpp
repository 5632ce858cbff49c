// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/packet_bytes_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "tests/decode/hand_packet.h"
#include "tests/ui/qt_test_app.h"
#include "tests/ui/record_fixtures.h"
#include "tests/ui/window_parts.h"
#include "ui/packet_bytes_grid.h"

namespace quorvel {
namespace {

// The panel, the chart and the selection, with the Packet Bytes window wired
// to them as the main window wires it.
class PacketBytesTest : public testing::WidgetTest, protected testing::ChartParts {
 protected:
  PacketBytesTest() : window_(',', SharedBuiltInDefinition()) {
    panel_->SetDecimalSeparator(',');
    QObject::connect(panel_, &ChannelPanel::recordOnView, &window_, &PacketBytesWindow::ShowRecord);
    QObject::connect(selection_, &ChannelSelection::channelSelected, &window_, &PacketBytesWindow::SetChannel);
    QObject::connect(&window_, &PacketBytesWindow::channelClicked, selection_, &ChannelSelection::SelectChannel);
    window_.show();
  }

  // Records 1 and 2: the hand-made packet, then one whose bytes are all 0x0F.
  void FillStore() {
    TelemetryRecord hand = testing::RecordAt(testing::k20180225_100001, test::Channel("Battery #0 (V)"), 2652 * 0.00337252651687956);
    hand.packet = test::HandPacket();
    testing::Append(store_, hand);
    TelemetryRecord other = testing::RecordAt(testing::k20180225_100003);
    other.packet.fill(0x0F);
    testing::Append(store_, other);
  }

  // The colour behind bit `bit`, at its cell's corner (clear of the digit).
  QColor BitBackground(const QImage& image, int bit) const {
    return image.pixelColor(grid()->bitRect(bit).topLeft() + QPoint(1, 1));
  }
  QImage GridImage() const { return grid()->grab().toImage(); }

  PacketBytesGrid* grid() const { return window_.grid(); }
  QColor Plain() const { return grid()->palette().color(QPalette::Window); }

  PacketBytesWindow window_;
};

TEST_F(PacketBytesTest, HighlightsTheChosenChannelsBitsAcrossByteEdgesAndRows) {
  FillStore();
  panel_->ShowRecord(1);
  grid()->SetCurrentByte(60);  // the current byte's frame well away from the bits looked at
  struct Case {
    ChannelIndex channel;
    int first, last;  // the field's bits
  };
  for (const Case& c : std::initializer_list<Case>{
           {test::Channel("Battery #0 (V)"), 16, 27},     // the last bit of byte 1, byte 2, three bits of byte 3
           {test::Channel("Battery #1 (V)"), 32, 43},     // from the end of one row into the next
           {test::Channel("Antenna release #1"), 14, 14},     // one bit
           {test::Channel("Onboard time UTC (s)"), 268, 299},    // 32 bits over five bytes
           {test::Channel("Desired quatern SC"), 989, 1004},  // the last channel, four bits short of the end
       }) {
    SCOPED_TRACE(BuiltInDefinition().channel(c.channel).caption);
    selection_->SelectChannel(c.channel);
    EXPECT_EQ(window_.channel(), c.channel);
    const QImage image = GridImage();
    const QColor plain = Plain();
    for (int bit = c.first - 9; bit <= c.last + 9; ++bit) {
      if (bit < 1 || bit > PacketBytesGrid::kBits) continue;
      const bool in_field = bit >= c.first && bit <= c.last;
      EXPECT_EQ(BitBackground(image, bit) != plain, in_field) << "bit " << bit;
      EXPECT_EQ(grid()->IsHighlighted(bit), in_field) << "bit " << bit;
    }
    // The band runs on over the gaps between bytes inside the field (and
    // stops at them outside it).
    for (int edge = (c.first + 7) / 8 * 8; edge < c.last; edge += 8) {
      const QRect before = grid()->bitRect(edge), after = grid()->bitRect(edge + 1);
      if (before.top() != after.top()) continue;  // the field goes on in the next row
      const QPoint gap((before.right() + after.left()) / 2, before.top() + 1);
      EXPECT_NE(image.pixelColor(gap), plain) << "the gap after bit " << edge;
    }
    const QRect before = grid()->bitRect(8), after = grid()->bitRect(9);
    EXPECT_EQ(image.pixelColor((before.right() + after.left()) / 2, before.top() + 1), plain);
  }
}

TEST_F(PacketBytesTest, AClickOnABitChoosesTheChannelThatHoldsIt) {
  FillStore();
  panel_->ShowRecord(1);
  struct Case {
    int bit;
    ChannelIndex chosen;
  };
  for (const Case& c : std::initializer_list<Case>{
           {1, test::Channel("Solar array bus (V)")},
           {13, test::Channel("Antenna release #0")},
           {16, test::Channel("Battery #0 (V)")},
           {27, test::Channel("Battery #0 (V)")},
           {28, test::Channel("Transceiver #0")},
           {300, test::Channel("OBDH uptime (s)")},
           {1004, test::Channel("Desired quatern SC")},
           {1005, test::Channel("Desired quatern SC")},  // no channel's bit: the choice stays
       }) {
    SCOPED_TRACE(c.bit);
    QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->bitRect(c.bit).center());
    // As a click on the channel's option button: charted, ticked, and read out here.
    EXPECT_EQ(selection_->SelectedChannel(), c.chosen);
    EXPECT_TRUE(panel_->option(c.chosen)->isChecked());
    EXPECT_EQ(window_.channel(), c.chosen);
    EXPECT_EQ(grid()->currentByte(), (c.bit - 1) / 8);
  }
  // A click on a byte's hex moves the frame there and chooses nothing.
  QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->hexRect(2).center());
  EXPECT_EQ(grid()->currentByte(), 2);
  EXPECT_EQ(selection_->SelectedChannel(), test::Channel("Desired quatern SC"));
}

TEST_F(PacketBytesTest, ReadsTheChosenFieldInHexDecimalAndBinaryBesideItsValue) {
  FillStore();
  panel_->ShowRecord(1);
  struct Case {
    ChannelIndex channel;
    const char* field;
    const char* hex;
    const char* decimal;
    const char* binary;
    const char* value;
  };
  for (const Case& c : std::initializer_list<Case>{
           {test::Channel("Battery #0 (V)"), "bits 16-27 (12 bits, unsigned)", "0xA5C", "2652", "1010 0101 1100", "8,94 V"},
           {test::Channel("Antenna release #1"), "bit 14 (1 bit, unsigned)", "0x1", "1", "1", "False"},
           {test::Channel("OBDH uptime (s)"), "bits 300-331 (32 bits, signed)", "0x80000001", "-2147483647",
            "1000 0000 0000 0000 0000 0000 0000 0001", "0 s"},
       }) {
    SCOPED_TRACE(c.hex);
    selection_->SelectChannel(c.channel);
    EXPECT_EQ(window_.channelLabel()->text(),
              QStringLiteral("%1 (channel %2)").arg(QString::fromUtf8(BuiltInDefinition().channel(c.channel).caption.data(),
                                                                        static_cast<qsizetype>(BuiltInDefinition().channel(c.channel).caption.size())))
                  .arg(c.channel.number()));
    EXPECT_EQ(window_.fieldLabel()->text(), QString::fromUtf8(c.field));
    EXPECT_EQ(window_.rawHexLabel()->text(), QString::fromUtf8(c.hex));
    EXPECT_EQ(window_.rawDecimalLabel()->text(), QString::fromUtf8(c.decimal));
    EXPECT_EQ(window_.rawBinaryLabel()->text(), QString::fromUtf8(c.binary));
    // The value as the panel shows it: the record's value, not the raw one.
    EXPECT_EQ(window_.valueLabel()->text(), QString::fromUtf8(c.value));
  }
}

// It follows the record the panel shows, and empties with it.
TEST_F(PacketBytesTest, FollowsTheRecordOnView) {
  FillStore();
  selection_->SelectChannel(test::Channel("Battery #0 (V)"));
  EXPECT_FALSE(grid()->hasPacket());
  EXPECT_EQ(window_.rawHexLabel()->text(), QStringLiteral("\u2014"));

  panel_->ShowRecord(2);
  EXPECT_TRUE(grid()->hasPacket());
  // Bits 16-27 of 0F 0F 0F 0F: 1 00001111 000.
  EXPECT_EQ(window_.rawHexLabel()->text(), "0x878");
  panel_->ShowRecord(1);
  EXPECT_EQ(window_.rawHexLabel()->text(), "0xA5C");

  // The live link shows the newest record as it comes in.
  TelemetryRecord newest = testing::RecordAt(testing::k20180225_100005);
  newest.packet.fill(0xFF);
  testing::Append(store_, newest);
  panel_->ShowRecord(static_cast<long>(store_.RecordCount()));
  EXPECT_EQ(window_.rawHexLabel()->text(), "0xFFF");

  panel_->ShowRecord(0);  // no record behind the number
  EXPECT_FALSE(grid()->hasPacket());
  for (QLabel* label : {window_.rawHexLabel(), window_.rawDecimalLabel(), window_.rawBinaryLabel(), window_.valueLabel()}) {
    EXPECT_EQ(label->text(), QStringLiteral("\u2014"));
  }
  // The field stays shown where it lies.
  EXPECT_EQ(window_.fieldLabel()->text(), "bits 16-27 (12 bits, unsigned)");
  EXPECT_TRUE(grid()->IsHighlighted(16));
}

TEST_F(PacketBytesTest, ArrowsMoveBetweenBytesAndEnterChoosesTheByte) {
  FillStore();
  panel_->ShowRecord(1);
  grid()->setFocus();
  struct Step {
    Qt::Key key;
    int byte;  // the current byte after it
  };
  const int last = static_cast<int>(kPacketSize) - 1;
  const int row = PacketBytesGrid::kBytesPerRow;
  for (const Step& s : std::initializer_list<Step>{
           {Qt::Key_Left, 0},  // at the first byte: stays
           {Qt::Key_Up, 0},
           {Qt::Key_Right, 1},
           {Qt::Key_Down, 1 + row},
           {Qt::Key_Down, 1 + 2 * row},
           {Qt::Key_Up, 1 + row},
           {Qt::Key_Left, row},
           {Qt::Key_End, last},
           {Qt::Key_Right, last},  // at the last byte: stays
           {Qt::Key_Down, last},
           {Qt::Key_Up, last - row},
           {Qt::Key_Home, 0},
       }) {
    QTest::keyClick(grid(), s.key);
    EXPECT_EQ(grid()->currentByte(), s.byte) << QTest::toString(s.key);
  }
  // Enter: the channel of the byte's first bit that one holds.
  for (const auto& [byte, chosen] : std::initializer_list<std::pair<int, ChannelIndex>>{
           {1, test::Channel("Solar array bus (V)")},  // bits 9-16: the bus voltage's last four
           {3, test::Channel("Battery #0 (V)")},
           {124, test::Channel("Desired quatern SC")},
       }) {
    grid()->SetCurrentByte(byte);
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(selection_->SelectedChannel(), chosen) << byte;
  }
}

}  // namespace
}  // namespace quorvel
