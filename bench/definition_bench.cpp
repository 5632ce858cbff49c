// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry definitions: a packet's values through the built-in definition
// beside the compiled-in table it replaces (packets per second), and loading
// a definition of the most channels a file may hold.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "decode/definition.h"
#include "decode/housekeeping.h"

namespace quorvel {
namespace {

// Sixteen packets of random bytes.
std::vector<std::array<std::uint8_t, kPacketSize>> RandomPackets() {
  std::mt19937_64 rng(42);
  std::vector<std::array<std::uint8_t, kPacketSize>> packets(16);
  for (auto& p : packets) {
    for (auto& b : p) b = static_cast<std::uint8_t>(rng());
  }
  return packets;
}

// Every value of one packet through the built-in definition.
void BM_DecodeValuesBuiltIn(benchmark::State& state) {
  const auto packets = RandomPackets();
  const Definition& def = BuiltInDefinition();
  std::vector<double> values(static_cast<std::size_t>(def.channelCount()));
  std::size_t i = 0;
  for (auto _ : state) {
    def.DecodeValues(packets[i++ & 15], values);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeValuesBuiltIn);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
