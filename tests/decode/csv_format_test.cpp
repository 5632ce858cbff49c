// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode/definition.h"
#include "decode/csv_format.h"

namespace quorvel {
namespace {

// The expected header is "utc;" then each channel's caption with its own semicolon, closed by CR
// LF. The count of 111 semicolons is one for the time column plus one for each of the built-in
// definition's 110 channels.
TEST(CsvFormat, HeaderNamesEveryChannelAndEndsEachFieldWithASemicolon) {
  std::string header;
  AppendCsvHeader(header, BuiltInDefinition());
  std::string expected = "utc;";
  for (const ChannelDefinition& c : BuiltInDefinition().channels()) expected += c.caption + ";";
  expected += "\r\n";
  EXPECT_EQ(header, expected);
  EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 111);
}

// A record line is the onboard time of day, then every value in general form with the given
// decimal separator, each followed by a semicolon.
TEST(CsvFormat, RecordLineIsTimeOfDayThenEveryValueInGeneralForm) {
  TelemetryRecord r;
  r.values.resize(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  r.obc_time = ObcSecondsToInstant(572882587);  // 25.02.2018 14:03:07
  r.values[0] = 1.5;
  r.values[1] = -0.25;
  r.values[2] = 123456;
  r.values[3] = 0.00001;
  r.values[109] = 3.3;

  // A whole number is written without a separator, and a small value such as 0.00001 takes the
  // exponent form "1E-05".
  std::string expected = "14:03:07;1,5;-0,25;123456;1E-05;";
  // Channels 4 to 108 keep the 0 that resize gave them, so each is written as a bare "0".
  for (int k = 4; k < 109; ++k) expected += "0;";
  expected += "3,3;\r\n";
  std::string line;
  AppendCsvRecord(line, r, ',');
  EXPECT_EQ(line, expected);

  // An empty onboard time leaves an empty first field.
  r.obc_time.reset();
  // AppendCsvRecord appends to its string, so the previous line must be cleared first.
  line.clear();
  // With '.' as the separator, the same values come out as "1.5" and "-0.25".
  AppendCsvRecord(line, r, '.');
  EXPECT_EQ(line.substr(0, 10), ";1.5;-0.25");
}

TEST(CsvFormat, FileIsTheHeaderThenRecordsInStoreOrder) {
  // The store holds two records, so the third append pushes out the first record.
  TelemetryStore store(2);
  for (int i = 1; i <= 3; ++i) {  // the first record falls out of the store
    TelemetryRecord& r = store.Append();
    r.obc_time = ObcSecondsToInstant(631152000 + i);  // 01.01.2020 00:00:0i
    r.values.assign(static_cast<std::size_t>(BuiltInDefinition().channelCount()), i);
  }
  std::string expected;
  AppendCsvHeader(expected, BuiltInDefinition());
  // Records are numbered from 1. After three appends, record 1 holds the values 2 and record 2
  // holds the values 3.
  AppendCsvRecord(expected, store.record(1), '.');
  AppendCsvRecord(expected, store.record(2), '.');
  // CsvText must equal the header followed by each held record appended one at a time, oldest
  // first.
  const std::string text = CsvText(store, BuiltInDefinition(), '.');
  EXPECT_EQ(text, expected);
  EXPECT_NE(text.find(";\r\n00:00:02;2;2;"), std::string::npos) << "record 1 is the oldest still held";
  EXPECT_EQ(text.substr(text.size() - 6), "3;3;\r\n") << "the newest record closes the file";
}

}  // namespace
}  // namespace quorvel
