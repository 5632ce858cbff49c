// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quorvel {
namespace {

// Channels 0..19 as the panel shows a typical record.
ReportChannels PanelOfARecord() {
  // Twenty captions in the order the report pairs them: index 2i fills the left column of a line
  // and 2i+1 the right, so "Solar array bus" and "Antenna release #0" share the first line.
  const char* captions[] = {"Solar array bus",
                            "Antenna release #0",
                            "Antenna release #1",
                            "Gyroscope #1",
                            "Battery #0",
                            "Transceiver #0",
                            "Transceiver #1",
                            "TNC #0",
                            "TNC #1",
                            "Battery #1",
                            "MAX21000 LSM303",
                            "Magnetic coil X",
                            "Magnetic coil Y",
                            "Magnetic coil Z",
                            "5V bus",
                            "Wheel drive electronic",
                            "Onboard computer #0",
                            "Onboard computer #1",
                            "Payload data handling",
                            "3V3 bus"};
  // Values are taken as text, so "1" for TNC #1 is printed as it stands, next to the True/False
  // boxes.
  const char* values[] = {"5.43", "True", "True", "False", "4.02",  "True",  "False",
                          "True", "1",    "3.98", "True",  "False", "False", "True",
                          "5.01", "True", "True", "False", "False", "3.30"};
  // An empty unit is still padded, so every line keeps the full width.
  const char* units[] = {"V", "", "", "", "V", "", "", "", "", "V", "", "", "", "", "V", "", "", "", "", "V"};
  ReportChannels channels;
  // The three arrays must have at least kReportChannelCount entries each; here they have twenty.
  for (int k = 0; k < kReportChannelCount; ++k) channels[k] = {captions[k], values[k], units[k]};
  return channels;
}

// Splits the report into lines, checking that each ends in CR LF and that the last line has one
// too, which leaves an empty piece after the final '\n'.
QList<QByteArray> Lines(const QByteArray& report) {
  QList<QByteArray> lines = report.split('\n');
  EXPECT_TRUE(lines.last().isEmpty()) << "the report ends with a line end";
  lines.removeLast();
  for (QByteArray& line : lines) {
    EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
    line.chop(1);
  }
  return lines;
}

// PadRight fills with blanks up to the width but never cuts a longer text, so a long caption or
// value widens its line instead of losing characters.
TEST(TextReport, PadRight) {
  EXPECT_EQ(PadRight("", 8), "        ");
  EXPECT_EQ(PadRight("V", 10), "V         ");
  const QString exactly32(32, 'x');
  EXPECT_EQ(PadRight(exactly32, 32), exactly32);
  EXPECT_EQ(PadRight(exactly32 + "yz", 32), exactly32 + "yz");  // never cut
}

// The columns: left caption 0-31, value 32-41, unit 42-51, " |  " 52-55, right caption 56-87,
// value 88-97, unit 98-105, so a line is 106 bytes long.
TEST(TextReport, LayoutToTheCharacter) {
  const QByteArray expected =
      "OSKEN-3 Telemetry Decoder   software written by VELDRAK\r\n"
      "=======================================================\r\n"
      "\r\n"
      "Solar array bus                 5.43      V          |  Antenna release #0              True          "
      "    \r\n"
      "Antenna release #1              True                 |  Gyroscope #1                    False         "
      "    \r\n"
      "Battery #0                      4.02      V          |  Transceiver #0                  True          "
      "    \r\n"
      "Transceiver #1                  False                |  TNC #0                          True          "
      "    \r\n"
      "TNC #1                          1                    |  Battery #1                      3.98      V   "
      "    \r\n"
      "MAX21000 LSM303                 True                 |  Magnetic coil X                 False         "
      "    \r\n"
      "Magnetic coil Y                 False                |  Magnetic coil Z                 True          "
      "    \r\n"
      "5V bus                          5.01      V          |  Wheel drive electronic          True          "
      "    \r\n"
      "Onboard computer #0             True                 |  Onboard computer #1             False         "
      "    \r\n"
      "Payload data handling           False                |  3V3 bus                         3.30      V   "
      "    \r\n";
  EXPECT_EQ(BuildReport(PanelOfARecord()), expected);
}

TEST(TextReport, EmptyBoxesLongTextsAndLatin1) {
  ReportChannels channels = PanelOfARecord();
  // Before any record is shown every value box is empty.
  for (auto& c : channels) c.value.clear();
  // A caption longer than its column pushes the rest of the line right.
  channels[2].caption = QString(35, 'c');
  // A degree sign takes one byte, so the columns still line up.
  channels[4].unit = QString::fromUtf8("°C");

  const QList<QByteArray> lines = Lines(BuildReport(channels));
  // Three heading lines plus ten lines of two channels each.
  ASSERT_EQ(lines.size(), 13);
  // With empty values the value columns hold only blanks, on the left at 32 and on the right at
  // 88.
  EXPECT_EQ(lines[3].mid(32, 10), QByteArray(10, ' '));
  EXPECT_EQ(lines[3].mid(88, 10), QByteArray(10, ' '));
  EXPECT_EQ(lines[3].size(), 106);
  EXPECT_EQ(lines[4].size(), 106 + 3);
  EXPECT_EQ(lines[4].mid(35 + 20, 4), " |  ");
  EXPECT_EQ(lines[5].size(), 106);
  EXPECT_EQ(lines[5].mid(42, 10), QByteArray("\xB0"
                                             "C        "));
}

TEST(TextReport, WriteReportNamesAndReplacesTheFile) {
  QTemporaryDir dir;
  const QString opened = dir.filePath("pass1.part2.kss");
  const QString report = dir.filePath("pass1.tlm");
  {
    QFile old(report);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the report, so reading back exactly the report shows the file
    // was truncated, not just overwritten in part.
    old.write(QByteArray(5000, 'o'));
  }
  EXPECT_EQ(WriteReport(opened, PanelOfARecord()), report + " has been written");
  QFile written(report);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), BuildReport(PanelOfARecord()));

  // With no opened file nothing is written, and only the message comes back.
  EXPECT_EQ(WriteReport("", PanelOfARecord()), "no input file");
}

}  // namespace
}  // namespace quorvel
