// SPDX-License-Identifier: GPL-3.0-or-later
// A long InfluxDB outage during live recording, faster than real time:
// `quorvel-tlm listen --influx-url` takes a day's worth of records (4 a
// second for QUORVEL_OUTAGE_HOURS hours, 24 by default: 345600 records) from
// `quorvel-tlm serve --rate 1000 --loop` (1000 blocks a second, a thousand
// times a pass's pace, so the day passes in a minute and a half; the link
// still gets one or a few blocks at a time, as during a pass) while nobody
// answers at the database's address, stops at --count, and the database
// comes back while listen waits for it. The stand-in database checks every
// point it is sent against the recording's own points, in order.
//
// Reported as counters of one Google Benchmark run:
//   peak_rss_MB        listen's peak resident memory (the run fails at 100 MB)
//   points_expected    records listen took (one point each)
//   points_received    points the database accepted
//   points_wrong       points missing, out of turn or altered (the run fails above 0)
//   unsent_files       quorvel-unsent-*.lp files left (the run fails above 0)
//   disk_peak_MB       the largest the unsent file grew while the points waited there
//
//   QUORVEL_OUTAGE_HOURS=24 build-release/bin/bench_influx_outage
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_files.h"
#include "tests/tools/fake_influx.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRecordsPerSecond = 4;

double OutageHours() {
  const char* s = std::getenv("QUORVEL_OUTAGE_HOURS");
  const double v = s != nullptr ? std::atof(s) : 0;
  return v > 0 ? v : 24;
}

std::vector<std::string> SplitPoints(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(text.substr(at, end + 1 - at));
  return out;
}

std::uintmax_t UnsentBytes(const fs::path& folder, int& files) {
  std::uintmax_t bytes = 0;
  files = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.path().filename().string().starts_with("quorvel-unsent-")) continue;
    ++files;
    bytes += fs::file_size(e.path(), ec);
  }
  return bytes;
}

void BM_InfluxOutage(benchmark::State& state) {
  const std::string sample = std::string(QUORVEL_SAMPLES_DIR) + "/pass-sample.kss";
  const std::uint64_t records = static_cast<std::uint64_t>(OutageHours() * 3600 * kRecordsPerSecond);
  for (auto _ : state) {
    test::TempDir dir;
    // The points the recording gives, in the order serve replays them.
    const test::ToolRun reference =
        test::RunTlm({"decode", sample, "--format", "influx", "--station", "bench"}, dir.path());
    const std::vector<std::string> points = SplitPoints(reference.out);
    if (points.empty()) {
      state.SkipWithError("the sample gives no point");
      return;
    }

    test::FakeInflux database;
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> wrong{0};
    std::string partial;  // a point split between two bodies (never, but counted right if so)
    database.OnBody([&](std::string_view body) {
      std::size_t at = 0;
      for (std::size_t end; (end = body.find('\n', at)) != std::string_view::npos; at = end + 1) {
        partial.append(body.substr(at, end + 1 - at));
        const std::uint64_t n = received++;
        if (partial != points[n % points.size()]) ++wrong;
        partial.clear();
      }
      partial.append(body.substr(at));
    });

    test::RunningTool serve({"serve", sample, "--port", "0", "--rate", "1000", "--loop"});
    const int port = test::WaitForServedPort(serve);
    test::RunningTool listen({"listen", "--port", std::to_string(port), "--count", std::to_string(records),
                              "--influx-url", database.WriteUrl(), "--station", "bench"},
                             {}, test::WorkIn(dir.path()));
    // The outage lasts until listen has taken every record and waits for the
    // database; the unsent file is then as large as it gets.
    listen.WaitForError(
        [](const std::string& e) {
          return e.find("waiting for InfluxDB") != std::string::npos || e.find("error") != std::string::npos;
        },
        3600s);
    int files = 0;
    const std::uintmax_t disk_peak = UnsentBytes(dir.path(), files);
    database.Start();
    const test::ToolRun run = listen.Wait(3600s);
    UnsentBytes(dir.path(), files);

    state.counters["peak_rss_MB"] = static_cast<double>(run.peak_rss_kb) / 1024.0;
    state.counters["points_expected"] = static_cast<double>(records);
    state.counters["points_received"] = static_cast<double>(received.load());
    state.counters["points_wrong"] = static_cast<double>(wrong.load() + (records - std::min(records, received.load())));
    state.counters["unsent_files"] = files;
    state.counters["disk_peak_MB"] = static_cast<double>(disk_peak) / (1024.0 * 1024.0);
    state.counters["outage_hours"] = OutageHours();
    if (run.exit_code != 0) state.SkipWithError(("listen ended with status " + std::to_string(run.exit_code) + ": " + run.err).c_str());
    if (run.peak_rss_kb >= 100 * 1024) state.SkipWithError("listen grew past 100 MB");
    if (received != records || wrong != 0) state.SkipWithError("points were lost, altered or out of turn");
    if (files != 0) state.SkipWithError("an unsent-points file was left");
  }
}
BENCHMARK(BM_InfluxOutage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
