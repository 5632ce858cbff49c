// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/csv_export.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/csv_format.h"
#include "tests/app/qt_file_bytes.h"

namespace quorvel {
namespace {

const FixedClock kClock(ClockReading{{2026, 12, 13, 10, 0, 0}, 125, 0});

// A session holding `records` housekeeping records with distinct values.
void Fill(TelemetrySession& session, int records) {
  for (int n = 0; n < records; n += 4) {
    std::array<FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].apid = n + f < records ? 0 : 1;
      frames[f].raw[test::Channel("Solar array bus (V)")] =
          RawForValue(BuiltInDefinition(), test::Channel("Solar array bus (V)"), 5.2 + 0.001 * (n + f));
      // the onboard clock from 2026-12-13
      frames[f].raw[test::OnboardTimeChannel()] = RawForValue(BuiltInDefinition(), test::OnboardTimeChannel(), 850471200.0 + 10.0 * (n + f));
    }
    session.Ingest(BuildBlock(frames));
  }
  ASSERT_EQ(session.RecordCount(), std::size_t(records));
}

TEST(CsvExport, WritesEveryRecordBesideTheOpenedFile) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("pass1.csv");
  for (int records : {0, 3, 600}) {  // 600 spans several written slices
    SCOPED_TRACE(records);
    TelemetrySession session(kClock);
    Fill(session, records);
    EXPECT_EQ(WriteCsvFile(session, dir.filePath("pass1.part2.kss"), ','), csv + " has been written");
    const QByteArray bytes = testing::FileBytes(csv);
    EXPECT_EQ(bytes.toStdString(), CsvText(session.store(), BuiltInDefinition(), ','));
    EXPECT_EQ(bytes.count("\r\n"), records + 1);
    EXPECT_TRUE(bytes.startsWith("utc;Solar array bus;"));
    if (records > 0) {
      // The decimal separator reaches the values: the first record's bus voltage.
      const QList<QByteArray> first = bytes.split('\n')[1].split(';');
      EXPECT_EQ(first[0], "10:00:00");
      EXPECT_TRUE(first[1].startsWith("5,")) << first[1].toStdString();
    }
  }
}

TEST(CsvExport, NoInputFileWritesNothing) {
  TelemetrySession session(kClock);
  Fill(session, 2);
  EXPECT_EQ(WriteCsvFile(session, "", '.'), "no input file");
}

// (That a failed export leaves the earlier one whole is shown by the file
// writer's tests and by the window's.)
TEST(CsvExport, UnwritableFolderSaysWhyTheCsvWasNotWritten) {
  QTemporaryDir dir;
  TelemetrySession session(kClock);
  Fill(session, 4);
  // The folder of the opened file is a regular file here: nothing can be made in it.
  ASSERT_NO_FATAL_FAILURE(testing::PutFile(dir.filePath("folder"), QByteArray()));
  const QString opened = dir.filePath("folder/pass1.kss");
  const QString message = WriteCsvFile(session, opened, '.');
  EXPECT_TRUE(message.startsWith("could not write " + dir.filePath("folder/pass1.csv") + ": "))
      << message.toStdString();
}

}  // namespace
}  // namespace quorvel
