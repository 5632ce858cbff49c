// SPDX-License-Identifier: GPL-3.0-or-later
// Line-protocol formatting: records of the sixteen blocks' random values as
// InfluxDB points, the way decode --format influx and the senders write them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "decode/block_builder.h"
#include "decode/housekeeping.h"
#include "output/line_protocol.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

// Decodes sixteen blocks of four frames with random raw values (fixed seed 7, so every run formats
// the same records) into a store built with 64, then copies out each record it holds, numbered
// from 1.
std::vector<TelemetryRecord> RandomRecords() {
  std::mt19937_64 rng(7);
  TelemetryStore store(64);
  const FixedClock clock(ClockReading{});
  for (int b = 0; b < 16; ++b) {
    std::array<FrameFields, 4> frames{};
    // Only raw is filled; the `{}` leaves every other frame field zeroed.
    for (int f = 0; f < 4; ++f) frames[f].raw = test::RandomRaw(rng);
    DecodeBlock(BuildBlock(frames), BuiltInDefinition(), store, clock);
  }
  std::vector<TelemetryRecord> records;
  for (std::size_t n = 1; n <= store.RecordCount(); ++n) records.push_back(store.record(n));
  return records;
}

void BM_LineProtocolRecord(benchmark::State& state) {
  const std::vector<TelemetryRecord> records = RandomRecords();
  const LineProtocolWriter writer("station-1");
  std::string out;
  out.reserve(1 << 20);
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Cycles through the records with a wrapping index, one record appended per iteration.
    writer.Append(records[i++ % records.size()], out);
    // Draining past 512 KiB keeps `out` inside its 1 MiB reserve, so no reallocation lands in the
    // timed loop.
    if (out.size() > (1 << 19)) {
      bytes += static_cast<std::int64_t>(out.size());
      benchmark::DoNotOptimize(out.data());
      out.clear();
    }
  }
  // Counts the text written since the last drain.
  bytes += static_cast<std::int64_t>(out.size());
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LineProtocolRecord);

}  // namespace
}  // namespace quorvel
BENCHMARK_MAIN();
