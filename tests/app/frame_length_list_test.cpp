// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame_length_list.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(FrameLengthList, KeepsTheNewestLengthsAcrossFiles) {
  // Files read one after another into a list that keeps three lengths.
  const struct {
    std::vector<std::size_t> file;
    const char* text;
  } steps[] = {
      {{}, ""},                       // nothing read yet
      {{600, 100}, "600\n100"},       // one file, in frame order
      {{}, "600\n100"},               // a file without frames adds nothing
      {{601, 602}, "100\n601\n602"},  // the oldest length makes room
      {{1, 2, 3, 4, 5}, "3\n4\n5"},   // a file longer than the list keeps its last lengths
      {{0}, "4\n5\n0"},
  };
  FrameLengthList list(3);
  for (const auto& step : steps) {
    list.Append(step.file);
    EXPECT_EQ(list.Text(), step.text);
    EXPECT_LE(list.lengths().size(), list.capacity());
  }
}

TEST(FrameLengthList, HoldsAsManyLinesAsTheStatistics) {
  FrameLengthList list;
  EXPECT_EQ(list.capacity(), TelemetrySession::kMaxStatisticsLines);
  std::vector<std::size_t> file(list.capacity() + 1);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = i;
  list.Append(file);
  ASSERT_EQ(list.lengths().size(), list.capacity());
  EXPECT_EQ(list.lengths().front(), 1u);
  EXPECT_EQ(list.lengths().back(), list.capacity());
}

}  // namespace
}  // namespace quorvel
