// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "decode/block_builder.h"
#include "decode/housekeeping.h"
#include "decode/telemetry.h"
#include "decode_test_support.h"

namespace quorvel {
namespace {

// Appends a record tagged with n in its first value.
void AppendTagged(TelemetryStore& store, double n) {
  // The value count is 1 and the receive time is n milliseconds, so tests can check both travel
  // with a record.
  TelemetryRecord& r = store.Append();
  r.values.resize(1);  // a new place has no values yet; the decoder sizes them
  r.values[0] = n;
  r.rx_time = UnixMillis(std::chrono::milliseconds(static_cast<std::int64_t>(n)));
}

TEST(TelemetryStore, NumbersRecordsFromOneAndRefusesOthers) {
  TelemetryStore store;
  EXPECT_EQ(store.RecordCount(), 0u);
  // A default store holds 10000 records, and a capacity of 0 is refused.
  EXPECT_EQ(store.capacity(), 10000u);
  EXPECT_THROW(store.record(1), std::out_of_range);
  AppendTagged(store, 1);
  AppendTagged(store, 2);
  EXPECT_EQ(store.RecordCount(), 2u);
  EXPECT_EQ(store.record(1).values[0], 1);
  EXPECT_EQ(store.record(2).values[0], 2);
  // Record numbers run from 1 to RecordCount, and anything outside that range throws.
  EXPECT_THROW(store.record(0), std::out_of_range);
  EXPECT_THROW(store.record(3), std::out_of_range);
  EXPECT_THROW(TelemetryStore(0), std::invalid_argument);
}

TEST(TelemetryStore, WhenFullTheOldestRecordMakesRoom) {
  TelemetryStore store;
  // Appending 10003 records into 10000 places drops the three oldest: record 1 is tag 4, and
  // record 9997 is tag 9997 + 3 = 10000.
  for (int n = 1; n <= 10003; ++n) AppendTagged(store, n);
  EXPECT_EQ(store.RecordCount(), 10000u);
  EXPECT_EQ(store.dropped(), 3u);
  EXPECT_EQ(store.record(1).values[0], 4);
  EXPECT_EQ(store.record(1).rx_time.time_since_epoch().count(), 4);
  EXPECT_EQ(store.record(9997).values[0], 10000);
  EXPECT_EQ(store.record(10000).values[0], 10003);
  EXPECT_THROW(store.record(10001), std::out_of_range);
}

TEST(TelemetryStore, ARecordInAReusedSlotStartsEmpty) {
  TelemetryStore store(2);
  TelemetryRecord& first = store.Append();
  first.rx_time = UnixMillis(std::chrono::milliseconds(123));
  first.obc_time = UnixSeconds(std::chrono::seconds(456));
  first.values.assign(8, 7.0);
  AppendTagged(store, 2);
  // With capacity 2, the third Append reuses the first slot. Both times are reset there, and the
  // values keep their size of 8 but are zeroed.
  TelemetryRecord& third = store.Append();  // takes the first record's slot
  EXPECT_EQ(third.rx_time.time_since_epoch().count(), 0);
  EXPECT_FALSE(third.obc_time.has_value());
  // Its values keep their place (no allocation) and are 0.
  ASSERT_EQ(third.values.size(), 8u);
  EXPECT_EQ(third.values[5], 0);
}

TEST(TelemetryStore, ClearStartsNumberingAgainAfterTheRingWrapped) {
  TelemetryStore store(3);
  for (int n = 1; n <= 5; ++n) AppendTagged(store, n);
  ASSERT_EQ(store.record(1).values[0], 3);
  // Clear resets both the numbering and the dropped count, even after the ring has wrapped.
  store.Clear();
  EXPECT_EQ(store.RecordCount(), 0u);
  EXPECT_EQ(store.dropped(), 0u);
  EXPECT_THROW(store.record(1), std::out_of_range);
  // Four appends into three places drop tag 11 and count 1 dropped, so records 1 to 3 are tags 12
  // to 14.
  for (int n = 11; n <= 14; ++n) AppendTagged(store, n);
  EXPECT_EQ(store.RecordCount(), 3u);
  EXPECT_EQ(store.dropped(), 1u);
  EXPECT_EQ(store.record(1).values[0], 12);
  EXPECT_EQ(store.record(2).values[0], 13);
  EXPECT_EQ(store.record(3).values[0], 14);
}

TEST(TelemetryStore, AFullStoreDecodesWithoutAllocating) {
  TelemetryStore store(8);
  const test::SteppingClock clock;
  const Bytes block = BuildBlock({test::HousekeepingFrame(1), test::HousekeepingFrame(2),
                                  test::HousekeepingFrame(3), test::HousekeepingFrame(4)});
  // Four blocks of four housekeeping frames give 16 records, so the eight places are filled and
  // wrapped before counting starts.
  for (int i = 0; i < 4; ++i) DecodeBlock(block, BuiltInDefinition(), store, clock);  // fills and wraps the ring
  ASSERT_EQ(store.RecordCount(), 8u);

  test::StartCountingAllocations();
  std::size_t added = 0;
  // Each of the 100 blocks adds four records, all into reused slots, and no allocation may happen
  // in between.
  for (int i = 0; i < 100; ++i) added += DecodeBlock(block, BuiltInDefinition(), store, clock);
  const long allocations = test::StopCountingAllocations();
  EXPECT_EQ(added, 400u);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(TimeText(store.record(8).rx_time, TimeForm::kReceive).size(), 23u);
  EXPECT_EQ(OnboardTimeText(store.record(8).obc_time, TimeForm::kOnboard), "01.01.2000 00:00:00");
}

}  // namespace
}  // namespace quorvel
