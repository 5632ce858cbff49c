// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/record_road.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode_test_support.h"

namespace quorvel {
namespace {

using test::HousekeepingFrame;
using test::OtherFrame;

// A block of four transfer frames, `housekeeping` of them housekeeping
// (tags first_tag, first_tag + 1, ...), the rest of another APID.
Bytes RoadBlock(std::int64_t first_tag, int housekeeping) {
  std::array<FrameFields, 4> frames;
  for (int i = 0; i < 4; ++i) frames[i] = i < housekeeping ? HousekeepingFrame(first_tag + i) : OtherFrame(3);
  return BuildBlock(frames);
}

// Writes down what reaches it, as "r<tag>", "b<records added>" and
// "a<blocks>/<records added>/<records dropped>".
class Journal final : public RecordOutput {
 public:
  explicit Journal(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void TakeRecord(const TelemetryRecord& record) override {
    log_.push_back(name_ + "r" + std::to_string(static_cast<long long>(record.values[test::kTagChannel])));
  }
  void BlockDone(const IngestResult& r) override { log_.push_back(name_ + "b" + std::to_string(r.records_added)); }
  void ArrivalDone(const ArrivalResult& a) override {
    log_.push_back(name_ + "a" + std::to_string(a.blocks) + "/" + std::to_string(a.records_added) + "/" +
                   std::to_string(a.records_dropped));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(RecordRoad, EveryRecordReachesEveryOutputOnceInOrderAsTheStoreRollsOver) {
  const test::SteppingClock clock;
  // A store of five places, which the third block rolls over.
  TelemetrySession session(clock, {.capacity = 5, .max_statistics_lines = 0});
  RecordRoad road(session);
  std::vector<std::string> log;
  Journal first(log, "1"), second(log, "2");
  road.Plug(first);
  road.Plug(second);

  const std::vector<Bytes> blocks = {RoadBlock(10, 4), RoadBlock(20, 0), RoadBlock(30, 2)};
  const ArrivalResult a = road.TakeArrival(blocks, InstantOfStamp(1'772'373'787'250ULL));
  EXPECT_EQ(log, (std::vector<std::string>{"1r10", "2r10", "1r11", "2r11", "1r12", "2r12", "1r13", "2r13", "1b4",
                                           "2b4", "1b0", "2b0", "1r30", "2r30", "1r31", "2r31", "1b2", "2b2",
                                           "1a3/6/1", "2a3/6/1"}));
  EXPECT_EQ(a.blocks, 3u);
  EXPECT_EQ(road.records(), 6u);

  log.clear();
  road.Ingest(RoadBlock(40, 1));  // a recording's block: no arrival around it
  EXPECT_EQ(log, (std::vector<std::string>{"1r40", "2r40", "1b1", "2b1"}));
}

TEST(RecordRoad, ARecordLimitHaltsInsideTheBlockThatReachesIt) {
  const test::SteppingClock clock;
  TelemetrySession session(clock);
  RecordRoad road(session);
  std::vector<std::string> log;
  Journal journal(log, "");
  road.Plug(journal);
  road.SetRecordLimit(5);

  const std::vector<Bytes> blocks = {RoadBlock(10, 4), RoadBlock(20, 4), RoadBlock(30, 4)};
  road.TakeArrival(blocks, UnixMillis{});
  // The second block is ingested whole (its records are in the store), but
  // only its first record is handed on; the third is not ingested at all.
  EXPECT_EQ(log, (std::vector<std::string>{"r10", "r11", "r12", "r13", "b4", "r20", "b4", "a2/8/0"}));
  EXPECT_TRUE(road.halted());
  EXPECT_EQ(road.records(), 5u);
  EXPECT_EQ(session.BlockCount(), 2);

  log.clear();
  road.TakeArrival(blocks, UnixMillis{});
  EXPECT_TRUE(log.empty()) << "a halted road takes no arrival";
  EXPECT_EQ(session.BlockCount(), 2);
}

}  // namespace
}  // namespace quorvel
