// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/channel_names.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "decode/channel_table.h"

namespace quorvel {
namespace {

TEST(ChannelName, CaptionThenUnitInParentheses) {
  EXPECT_EQ(ChannelName(0), "Solar array bus (V)");
  EXPECT_EQ(ChannelName(4), "Battery #0 (V)");
  EXPECT_EQ(ChannelName(33), "Battery #0 (°C)");
  EXPECT_EQ(ChannelName(15), "Wheel drive electronic");
  EXPECT_EQ(ChannelName(37), "Wheel drive electronic (mA)");
  EXPECT_EQ(ChannelName(91), "Gyro #1 rate X cal (deg/s)");
  EXPECT_EQ(ChannelName(109), "Desired quatern SC");
}

// Captions repeat ("Battery #0", "Wheel drive electronic"); the names must
// not, since they key InfluxDB fields and limit reports.
TEST(ChannelName, TheNamesAreUniqueAndFollowTheTable) {
  std::set<std::string> seen;
  for (ChannelIndex k : AllChannels()) {
    const std::string& name = ChannelName(k);
    EXPECT_TRUE(seen.insert(name).second) << "channel " << k << " repeats \"" << name << "\"";
    EXPECT_TRUE(name.starts_with(kChannelTable[k].caption)) << name;
    EXPECT_EQ(&name, &ChannelNames()[k]);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kChannelCount));
}

}  // namespace
}  // namespace quorvel
