// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding speed: blocks of four housekeeping frames through the whole road
// (receive timestamp, onboard time, 110 values, record stored), the frame
// summary, the number texts the CSV writer uses, and the limits check of
// every record as it comes in.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/frame_summary.h"
#include "decode/housekeeping.h"
#include "decode/limits.h"
#include "decode/session.h"
#include "decode/value_text.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Sixteen different blocks of four housekeeping frames with random values.
std::vector<Bytes> HousekeepingBlocks() {
  std::mt19937_64 rng(42);
  std::vector<Bytes> blocks;
  for (int b = 0; b < 16; ++b) {
    std::array<FrameFields, 4> frames{};
    for (int f = 0; f < 4; ++f) {
      frames[f].mc = static_cast<std::uint8_t>(b * 4 + f);
      frames[f].raw = test::RandomRaw(rng);
    }
    blocks.push_back(BuildBlock(frames));
  }
  return blocks;
}

// Blocks into a store on the real system clock, as a link or file reader
// feeds them; the store is full after the first 2500 blocks, so this measures
// the steady state of a long pass.
void BM_DecodeBlock(benchmark::State& state) {
  const std::vector<Bytes> blocks = HousekeepingBlocks();
  const Clock& clock = DefaultClock();
  TelemetryStore store;
  std::size_t i = 0;
  std::int64_t packets = 0;
  for (auto _ : state) {
    packets += static_cast<std::int64_t>(DecodeBlock(blocks[i++ & 15], BuiltInDefinition(), store, clock));
  }
  benchmark::DoNotOptimize(store.RecordCount());
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeBlock);

// The whole ingest: decode and summary of the same block.
void BM_Ingest(benchmark::State& state) {
  const std::vector<Bytes> blocks = HousekeepingBlocks();
  TelemetrySession session(DefaultClock(), {.max_statistics_lines = 0});
  std::size_t i = 0;
  std::int64_t packets = 0;
  for (auto _ : state) {
    const IngestResult r = session.Ingest(blocks[i++ & 15]);
    packets += static_cast<std::int64_t>(r.records_added);
    benchmark::DoNotOptimize(r.statistics_line);
  }
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ingest);

std::string Number(double v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Limits on 40 channels (the first 40 fields wider than one bit), placed in
// each field's raw range so that `out_share` of random values fall outside
// the yellow band, half of those beyond red; evenly below and above.
LimitsTable FortyChannelLimits(double out_share) {
  std::string text;
  int channels = 0;
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    if (channels == 40) break;
    if (BuiltInDefinition().channel(k).bits == 1) continue;
    const double low = static_cast<double>(test::RawMin(k));
    const double span = static_cast<double>(test::RawMax(k)) - low;
    text += std::to_string(k.number());
    for (double share : {out_share / 4, out_share / 2, 1 - out_share / 2, 1 - out_share / 4}) {
      text += ' ' + Number(test::Calibrated(k, static_cast<std::int64_t>(low + share * span)));
    }
    text += '\n';
    ++channels;
  }
  LimitsParseResult r = ParseLimits(text, "bench-limits.ini", BuiltInDefinition().channelCount());
  if (!r.ok() || r.table->size() != 40) throw std::runtime_error("bench limits: " + r.error);
  return std::move(*r.table);
}

// BM_Ingest with every record added checked against limits on 40 channels,
// its out-of-limit channels listed as an alarm log would take them. The
// argument is the share of values out of limits, per mille: 5 is about what
// the sample pass gives with samples/limits.ini (0.4 %), 50 ten times that.
void BM_IngestWithLimits(benchmark::State& state) {
  const std::vector<Bytes> blocks = HousekeepingBlocks();
  const LimitsTable limits = FortyChannelLimits(static_cast<double>(state.range(0)) / 1000.0);
  TelemetrySession session(DefaultClock(), {.max_statistics_lines = 0});
  std::vector<LimitViolation> out_of_limits;
  std::size_t i = 0;
  std::int64_t packets = 0;
  std::int64_t flagged = 0;
  for (auto _ : state) {
    const IngestResult r = session.Ingest(blocks[i++ & 15]);
    packets += static_cast<std::int64_t>(r.records_added);
    benchmark::DoNotOptimize(r.statistics_line);
    const std::size_t count = session.RecordCount();
    for (std::size_t n = count - r.records_added + 1; n <= count; ++n) {
      out_of_limits.clear();
      flagged += static_cast<std::int64_t>(
          AppendOutOfLimits(session.store().record(n).values, limits, out_of_limits));
    }
    benchmark::DoNotOptimize(out_of_limits.data());
  }
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
  state.counters["out_of_limits_per_packet"] =
      static_cast<double>(flagged) / static_cast<double>(packets > 0 ? packets : 1);
}
BENCHMARK(BM_IngestWithLimits)->ArgName("out_per_mille")->Arg(5)->Arg(50);

// The limits check alone: one record's 40 limited channels, with the given
// percentage of values out of limits (50: a worst case no pass comes near,
// where the branch on "within" is a coin toss).
void BM_ClassifyRecord(benchmark::State& state) {
  std::mt19937_64 rng(5);
  std::vector<std::vector<double>> records(64, quorvel::test::NoValues());
  for (auto& values : records) {
    const RawValues raw = test::RandomRaw(rng);
    for (ChannelIndex k : BuiltInDefinition().Channels()) values[k] = test::Calibrated(k, raw[k]);
  }
  const LimitsTable limits = FortyChannelLimits(static_cast<double>(state.range(0)) / 100);
  std::vector<LimitViolation> out_of_limits;
  std::size_t i = 0;
  for (auto _ : state) {
    out_of_limits.clear();
    benchmark::DoNotOptimize(AppendOutOfLimits(records[i++ & 63], limits, out_of_limits));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ClassifyRecord)->Arg(5)->Arg(50);

void BM_SummarizeBlock(benchmark::State& state) {
  const std::vector<Bytes> blocks = HousekeepingBlocks();
  ApidTable apids;
  std::int64_t block_count = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    auto line = SummarizeBlock(blocks[i++ & 15], apids, block_count);
    benchmark::DoNotOptimize(line);
  }
  state.counters["blocks_per_second"] =
      benchmark::Counter(static_cast<double>(block_count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SummarizeBlock);

// The 110 values of a record in the general number form, as one CSV line
// needs them.
void BM_GeneralNumberRecord(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<std::vector<double>> records(64, quorvel::test::NoValues());
  for (auto& values : records) {
    const RawValues raw = test::RandomRaw(rng);
    for (ChannelIndex k : BuiltInDefinition().Channels()) values[k] = test::Calibrated(k, raw[k]);
  }
  std::string line;
  std::size_t i = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    line.clear();
    for (double v : records[i++ & 63]) {
      AppendGeneralNumber(line, v, '.');
      line += ';';
    }
    benchmark::DoNotOptimize(line.data());
    ++count;
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GeneralNumberRecord);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
