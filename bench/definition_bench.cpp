// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry definitions: a packet's values through the built-in definition
// beside the compiled-in table it replaces (packets per second), and loading
// a definition of the most channels a file may hold.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/definition_file.h"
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

// A definition file of 1000 channels, each with what a station writes: a
// unit, a calibration, and every tenth a state list.
std::string ThousandChannelFile() {
  std::string text = "[definition]\nname = \"Bench\"\nversion = \"1\"\n";
  for (int i = 0; i < kMaxChannels; ++i) {
    const int bits = 1 + i % 32;
    text += "\n[[channel]]\ncaption = \"Channel " + std::to_string(i) +
            "\"\nunit = \"mA\"\nbit = " + std::to_string(1 + (i * 7) % (kPacketBits - 32)) +
            "\nbits = " + std::to_string(bits) + "\nscale = 0.00337252651687956\noffset = -50\n";
    if (i % 10 == 0)
      text += "display = \"states\"\nstates = { 0 = \"OFF\", 1 = \"ON\", \"*\" = \"other\" }\n";
  }
  return text;
}

// Parsing and checking a definition of the most channels a file may hold.
void BM_LoadDefinition1000(benchmark::State& state) {
  const std::string text = ThousandChannelFile();
  for (auto _ : state) {
    DefinitionRead read = ParseDefinitionToml(text, "bench.toml");
    if (!read.ok()) {
      state.SkipWithError(read.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(read.definition->channelCount());
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_LoadDefinition1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
