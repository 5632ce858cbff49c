// SPDX-License-Identifier: GPL-3.0-or-later
// What alarms cost the live link.
//
// LivePathWithAlarms: the road a live block takes in `quorvel-tlm listen`
// (decode into a streaming session, the CSV lines of its records), for the
// sample pass ten times over, with and without alarms on all 110 channels
// (an AlarmRoad, with the alarm log writing each event to a file at once).
// Both run in turn inside each iteration, timed by the thread's processor
// time, so that a busy machine slows them alike; reported are records per
// processor second of each and the slowdown in percent. "quiet": limits just outside each channel's range in
// the pass, so every record is checked and no event is made (a pass going well; the target is a slowdown
// under 5 %). "storm": yellow and red high limits at the 95th and 99th percentile of each channel,
// persistence 1, so most records make events (a pass going badly), for scale.
//
// AlarmLogLatency: `quorvel-tlm listen --limits --alarm-log` as a process,
// fed by a KISS server on 127.0.0.1 one block every 20 ms, each block making
// one event; the time from the block's send to its line in the alarm log, as
// percentiles (the target is under 100 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "decode/alarm_road.h"
#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/record_road.h"
#include "decode/session.h"
#include "input/kiss.h"
#include "output/record_text.h"
#include "tests/robustness/loopback_peer.h"
#include "tests/temp_files.h"
#include "tests/tools/tlm_process.h"
#include "tools/make-sample/sample_pass.h"
#include "tools/tlm/alarm_log.h"
#include "tools/tlm/streaming_session.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p / 100.0 * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::vector<std::vector<double>> ValuesByChannel(const std::vector<Bytes>& blocks) {
  TelemetrySession session(DefaultClock(), {.capacity = 100000, .max_statistics_lines = 0});
  for (const Bytes& block : blocks) session.Ingest(block);
  std::vector<std::vector<double>> values(static_cast<std::size_t>(BuiltInDefinition().channelCount()));
  for (std::size_t n = 1; n <= session.RecordCount(); ++n) {
    for (ChannelIndex k : BuiltInDefinition().Channels()) values[k].push_back(session.store().record(n).values[k]);
  }
  return values;
}

LimitsTable Limits(const std::string& text) {
  LimitsParseResult parsed = ParseLimits(text, "bench.ini", BuiltInDefinition().channelCount());
  return parsed.ok() ? *parsed.table : LimitsTable();
}

std::string Number(double v) {
  std::string s;
  AppendAlarmNumber(s, v);
  return s;
}

// Every channel limited just outside the values it takes in the pass.
LimitsTable QuietLimits(const std::vector<std::vector<double>>& values) {
  std::string text;
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    const auto [lo, hi] = std::minmax_element(values[k].begin(), values[k].end());
    const double margin = std::max(1.0, (*hi - *lo) * 0.1);
    text += std::to_string(k.number()) + " " + Number(*lo - 2 * margin) + " " + Number(*lo - margin) + " " +
            Number(*hi + margin) + " " + Number(*hi + 2 * margin) + "\n";
  }
  return Limits(text);
}

// Every channel with yellow and red high limits at its 95th and 99th percentile.
LimitsTable StormLimits(const std::vector<std::vector<double>>& values) {
  std::string text;
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    text += std::to_string(k.number()) + " - - " + Number(Percentile(values[k], 95)) + " " +
            Number(Percentile(values[k], 99)) + "\n";
  }
  return Limits(text);
}

std::uint64_t CountLinesIn(const std::string& text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One run of the recording through listen's record road; returns the seconds
// it took.
double RunRoad(const std::vector<Bytes>& recording, const LimitsTable* limits, const std::string& log_path) {
  FixedClock clock(UnixMillis{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14}});
  TelemetrySession session(clock, tlm::StreamingSessionOptions());
  RecordRoad road(session);
  std::string pending;
  CsvLines csv(pending, '.');
  road.Plug(csv);
  std::optional<AlarmRoad> alarms;
  std::optional<tlm::AlarmLog> log;
  if (limits != nullptr) {
    alarms.emplace(*limits, 1);
    log.emplace(log_path);
    alarms->Plug(*log);
    road.Plug(*alarms);
  }
  // The thread's own processor time: other work on a busy machine does not
  // count against either side.
  const double start = ThreadSeconds();
  for (const Bytes& block : recording) {
    road.Ingest(block, UnixMillis{});
    benchmark::DoNotOptimize(pending.data());
    pending.clear();
  }
  return ThreadSeconds() - start;
}

void BM_LivePathWithAlarms(benchmark::State& state) {
  const bool storm = state.range(0) != 0;
  state.SetLabel(storm ? "storm: limits at the 95th/99th percentile" : "quiet: limits outside every value");
  const std::vector<Bytes> sample = MakeSamplePass({});
  std::vector<Bytes> recording;
  for (int r = 0; r < 10; ++r) recording.insert(recording.end(), sample.begin(), sample.end());
  const std::vector<std::vector<double>> values = ValuesByChannel(sample);
  const LimitsTable limits = storm ? StormLimits(values) : QuietLimits(values);
  test::TempDir dir;
  const std::string log_path = (dir / "alarms.log").string();

  double off_seconds = 0;
  double on_seconds = 0;
  std::uint64_t events = 0;
  for (auto _ : state) {
    std::filesystem::remove(log_path);
    off_seconds += RunRoad(recording, nullptr, log_path);
    on_seconds += RunRoad(recording, &limits, log_path);
    events += CountLinesIn(test::ReadWholeFile(log_path));
  }
  TelemetrySession count(DefaultClock(), {.capacity = 100000, .max_statistics_lines = 0});
  for (const Bytes& block : recording) count.Ingest(block);
  const double per_run = double(count.RecordCount());
  const double runs = double(state.iterations());
  state.counters["records_per_run"] = per_run;
  state.counters["off_records_per_s"] = per_run * runs / off_seconds;
  state.counters["on_records_per_s"] = per_run * runs / on_seconds;
  state.counters["slowdown_percent"] = (on_seconds / off_seconds - 1) * 100;
  state.counters["events_per_run"] = double(events) / runs;
}
BENCHMARK(BM_LivePathWithAlarms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// A block of four records whose channel 81 (MFS #0: Vector X, raw * 10) is `raw * 10`.
Bytes MfsBlock(int raw) {
  std::array<FrameFields, 4> frames;
  for (FrameFields& f : frames) f.raw[81] = raw;
  return BuildBlock(frames);
}

void BM_AlarmLogLatency(benchmark::State& state) {
  test::TempDir dir;
  if (!test::WriteFile(dir / "limits.ini", "81 - - 600 800\n")) {
    state.SkipWithError("cannot write the limits file");
    return;
  }
  const auto log = dir / "alarms.log";
  constexpr int kBlocks = 200;
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    std::filesystem::remove(log);
    test::LoopbackPeer peer;
    std::vector<double> run_ms;
    peer.Serve([&](test::LoopbackPeer&, int fd) {
      std::this_thread::sleep_for(300ms);  // listen connected and waiting
      for (int b = 0; b < kBlocks; ++b) {
        // Every block changes the alarm: raised, cleared, raised, ...
        Bytes wire;
        AppendKissFrame(wire, MfsBlock(b % 2 == 0 ? 90 : 50));
        struct stat st {};
        const off_t before = stat(log.c_str(), &st) == 0 ? st.st_size : 0;
        const auto sent = std::chrono::steady_clock::now();
        if (!test::LoopbackPeer::SendAll(fd, wire)) return;
        const auto give_up = sent + 2s;
        while (std::chrono::steady_clock::now() < give_up) {
          if (stat(log.c_str(), &st) == 0 && st.st_size > before) break;
          std::this_thread::sleep_for(50us);
        }
        run_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        std::this_thread::sleep_for(20ms);
      }
    });
    const test::ToolRun run =
        test::RunTlm({"listen", "--port", std::to_string(peer.port()), "--csv", "/dev/null", "--limits",
                      (dir / "limits.ini").string(), "--alarm-log", log.string()},
                     dir.path(), {}, 120s);
    if (run.exit_code != 0) {
      state.SkipWithError(
          ("listen ended with status " + std::to_string(run.exit_code) + ": " + run.err).c_str());
      return;
    }
    const std::uint64_t lines = CountLinesIn(test::ReadWholeFile(log));
    if (lines != kBlocks) {
      state.SkipWithError(("the log holds " + std::to_string(lines) + " lines, not one per block").c_str());
      return;
    }
    latencies_ms.insert(latencies_ms.end(), run_ms.begin(), run_ms.end());
  }
  state.counters["events"] = double(latencies_ms.size());
  state.counters["log_p50_ms"] = Percentile(latencies_ms, 50);
  state.counters["log_p99_ms"] = Percentile(latencies_ms, 99);
  state.counters["log_max_ms"] = Percentile(latencies_ms, 100);
}
BENCHMARK(BM_AlarmLogLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
