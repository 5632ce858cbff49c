// Decoding speed: blocks of four housekeeping frames through the whole road
// (receive timestamp, onboard time, 110 values, record stored), the frame
// summary, and the number texts the CSV writer uses.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decode/block_builder.h"
#include "decode/frame_summary.h"
#include "decode/housekeeping.h"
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
    packets += static_cast<std::int64_t>(DecodeBlock(blocks[i++ & 15], store, clock));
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
    const IngestResult r = session.ingest(blocks[i++ & 15]);
    packets += static_cast<std::int64_t>(r.records_added);
    benchmark::DoNotOptimize(r.statistics_line);
  }
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ingest);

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
  std::vector<std::array<double, kChannelCount>> records(64);
  for (auto& values : records) {
    const RawValues raw = test::RandomRaw(rng);
    for (int k = 0; k < kChannelCount; ++k) values[k] = test::Calibrated(k, raw[k]);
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
