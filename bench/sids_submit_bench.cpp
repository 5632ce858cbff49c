// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm submit of a 2,500-frame capture to a stand-in SiDS server on
// 127.0.0.1 that answers at once: the whole command, start to exit, timed
// from outside. The target is at least 500 frames a second, which needs the
// connection kept alive (one request after the other on it).
//
// Reported as counters of one Google Benchmark run:
//   frames_per_s   frames accepted per second of the command's wall time
//   frames_wrong   frames missing, out of turn or altered (the run fails above 0)
//   connections    TCP connections the server saw
//
//   build-release/bin/bench_sids_submit
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "output/capture_writer.h"
#include "output/sids_sender.h"
#include "tests/temp_files.h"
#include "tests/tools/fake_sids.h"
#include "tests/tools/tlm_process.h"

namespace quorvel {
namespace {

constexpr std::size_t kFrames = 2500;
constexpr UnixMillis kFirst{std::chrono::milliseconds(1797156902250)};

void BM_SubmitCapture(benchmark::State& state) {
  test::TempDir dir;
  const auto capture_path = dir / "pass.kss";
  std::vector<std::string> expected;
  {
    auto capture = CaptureWriter::ToFile(capture_path.string());
    for (std::size_t i = 0; i < kFrames; ++i) {
      const Bytes frame = test::RandomBytes(600, static_cast<unsigned>(i + 1));
      const UnixMillis at = kFirst + std::chrono::milliseconds(250 * i);
      capture.Write(at, 0, frame);
      std::string line = FrameListLine(at, frame);
      line.pop_back();
      expected.push_back("&timestamp=" + FormEncode(line.substr(0, line.find('|'))) + "&frame=" +
                         line.substr(line.find('|') + 1) + "&");
    }
  }
  for (auto _ : state) {
    test::FakeSids server;
    const auto start = std::chrono::steady_clock::now();
    const test::ToolRun run = test::RunTlm({"submit", capture_path.string(), "--sids-url", server.Url(), "--norad",
                                            "98765", "--callsign", "DL1ABC/P", "--latitude", "48.1", "--longitude",
                                            "11.5"},
                                           dir.path(), {}, std::chrono::seconds(120), test::WorkIn(dir.path()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> bodies = server.Accepted();
    std::size_t wrong = bodies.size() > kFrames ? bodies.size() - kFrames : kFrames - bodies.size();
    for (std::size_t i = 0; i < std::min(bodies.size(), kFrames); ++i) {
      if (bodies[i].find(expected[i]) == std::string::npos) ++wrong;
    }
    state.counters["frames_per_s"] = double(bodies.size()) / seconds;
    state.counters["frames_wrong"] = double(wrong);
    state.counters["connections"] = server.connections();
    state.SetIterationTime(seconds);
    if (run.exit_code != 0 || wrong > 0) state.SkipWithError(("submit failed: " + run.err).c_str());
    if (double(kFrames) / seconds < 500) state.SkipWithError("below 500 frames/s");
  }
}
BENCHMARK(BM_SubmitCapture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
