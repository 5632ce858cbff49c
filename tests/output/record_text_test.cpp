// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/record_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "decode/block_builder.h"
#include "decode/csv_format.h"
#include "decode/record_road.h"
#include "output/line_protocol.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Builds a block of four frames that alternate housekeeping and other frames, so each block gives
// two records, tagged first_tag and first_tag + 1.
Bytes TwoRecordBlock(std::int64_t first_tag) {
  return BuildBlock({test::HousekeepingFrame(first_tag), test::OtherFrame(1), test::HousekeepingFrame(first_tag + 1),
                     test::OtherFrame(3)});
}

// The text outputs of the road write what the export and the line-protocol
// writer write for the same records, one after another.
TEST(RecordText, CsvLinesAndPointsAreTheWritersOwnLinesInRecordOrder) {
  const test::SteppingClock clock;
  TelemetrySession session(clock);
  RecordRoad road(session);
  std::string csv;
  std::string points;
  // The prefix callback writes "lead;" ahead of every CSV line, and the comma is the separator.
  // The expected text below must repeat both.
  CsvLines lines(csv, ',', [](std::string& out, const TelemetryRecord&) { out += "lead;"; });
  const LineProtocolWriter writer("gs1");
  InfluxPoints influx(points, writer);
  road.Plug(lines);
  road.Plug(influx);
  // Two blocks of two records each put records 1 to 4 into the session's store, and both plugged
  // outputs see them in that order.
  road.Ingest(TwoRecordBlock(7));
  road.Ingest(TwoRecordBlock(9));

  std::string expected_csv;
  std::string expected_points;
  // The store's records are numbered from 1, so n runs from 1 to 4. The expected text is built by
  // the same writer functions, and Append's result is not checked here.
  for (std::size_t n = 1; n <= 4; ++n) {
    expected_csv += "lead;";
    AppendCsvRecord(expected_csv, session.store().record(n), ',');
    writer.Append(session.store().record(n), expected_points);
  }
  EXPECT_EQ(csv, expected_csv);
  EXPECT_EQ(points, expected_points);
  EXPECT_NE(points.find("gs1"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
