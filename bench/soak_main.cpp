// SPDX-License-Identifier: GPL-3.0-or-later
// Soak run of the live road: `quorvel-tlm serve --rate 0 --loop` replays a
// recording as fast as the link reads, for ten minutes (QUORVEL_SOAK_SECONDS).
// SoakWindow: the decoder window, started with a conf.ini that points its link
// at the server, with "TCP client" ticked: every arrival is decoded into the
// window's session (its store rolling over at 10000 records) and the panel,
// counter and chart are refreshed, as during a pass. SoakHeadless: the same
// road without a window, KissTcpLink into a TelemetrySession.
//
// Reported as counters of one Google Benchmark run:
//   rss_minute1_MB, rss_end_MB, rss_growth_pct  resident memory after the
//       first minute and at the end (the run fails above 10 % growth);
//   blocks_received, blocks_sent      blocks the link handed on, and whole
//       frames in the bytes the link received (the run fails if they differ
//       or a block arrives out of turn);
//   records, records_expected, store  records decoded, the housekeeping frames
//       in the blocks received, and the store's count (10000 once full).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef QUORVEL_SOAK_WINDOW
#include "app/main_window.h"
#endif
#include "decode/session.h"
#include "input/kiss.h"
#include "input/kiss_tcp_link.h"
#include "tests/tools/tlm_process.h"
#include "tools/make-sample/sample_pass.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr int kRecordingBlocks = 997;  // prime, so no block lines up with the store's size

double ResidentMegabytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      in >> kb;
      return kb / 1024.0;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

int SoakSeconds() {
  const char* s = std::getenv("QUORVEL_SOAK_SECONDS");
  const int v = s != nullptr ? std::atoi(s) : 0;
  return v > 0 ? v : 600;
}

// The road under test: a link to connect, and the session its blocks go to.
class Road {
 public:
  virtual ~Road() = default;
  virtual KissTcpLink& link() = 0;
  virtual const TelemetrySession& session() const = 0;
  virtual void Connect() = 0;
};

class HeadlessRoad final : public Road {
 public:
  explicit HeadlessRoad(int port) {
    link_.setRemotePort(port);
    QObject::connect(&link_, &KissTcpLink::blocksArrived, [this](const BlockList& arrived) {
      for (const Bytes& block : arrived) session_.Ingest(block);
    });
  }
  KissTcpLink& link() override { return link_; }
  const TelemetrySession& session() const override { return session_; }
  void Connect() override { link_.connectToServer(); }

 private:
  KissTcpLink link_;
  TelemetrySession session_;  // the real clock, the window's store and statistics list
};

#ifdef QUORVEL_SOAK_WINDOW
class WindowRoad final : public Road {
 public:
  WindowRoad(int port, const fs::path& program_dir) {
    std::ofstream(program_dir / "conf.ini") << "TCP_SERVER = 127.0.0.1\nTCP_PORT = " << port << "\n";
    window_ = std::make_unique<MainWindow>(QString::fromStdString(program_dir.string()));
    window_->show();
  }
  KissTcpLink& link() override { return window_->parts().link; }
  const TelemetrySession& session() const override { return window_->session(); }
  void Connect() override {
    window_->parts().link_box.tcpClientBox()->click();
  }  // the operator ticks "TCP client"

 private:
  std::unique_ptr<MainWindow> window_;
};
#endif

void Soak(benchmark::State& state, bool with_window) {
  static int argc = 1;
  static char name[] = "quorvel-soak";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);

  const std::vector<Bytes> blocks = MakeSamplePass({kRecordingBlocks, 4});
  // Records each block gives (its housekeeping frames), to know how many the
  // session must have decoded.
  std::vector<std::size_t> records_of_block;
  {
    TelemetrySession counter;
    for (const Bytes& b : blocks) records_of_block.push_back(counter.Ingest(b).records_added);
  }
  std::vector<std::size_t> frame_sizes;
  Bytes recording;
  for (const Bytes& b : blocks) {
    const std::size_t before = recording.size();
    AppendKissFrame(recording, b);
    frame_sizes.push_back(recording.size() - before);
  }
  const fs::path dir = fs::temp_directory_path() / ("quorvel-soak-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "soak.kss";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(recording.data()), static_cast<std::streamsize>(recording.size()));

  const int seconds = SoakSeconds();
  for (auto _ : state) {
    test::RunningTool server({"serve", file.string(), "--port", "0", "--rate", "0", "--loop"});
    const int port = test::WaitForServedPort(server, std::chrono::seconds(30));
    if (port <= 0) {
      std::fprintf(stderr, "replay server said: %s\n",
                   server.WaitForError([](const std::string&) { return true; }, {}).c_str());
      state.SkipWithError("the replay server did not start");
      break;
    }

    std::unique_ptr<Road> road;
#ifdef QUORVEL_SOAK_WINDOW
    if (with_window) road = std::make_unique<WindowRoad>(port, dir);
#endif
    if (!road) road = std::make_unique<HeadlessRoad>(port);

    // Every block must arrive, in the recording's order.
    std::uint64_t received = 0, out_of_turn = 0, expected_records = 0;
    QObject::connect(&road->link(), &KissTcpLink::blocksArrived, [&](const BlockList& arrived) {
      for (const Bytes& block : arrived) {
        if (block != blocks[received % blocks.size()]) ++out_of_turn;
        expected_records += records_of_block[received % blocks.size()];
        ++received;
      }
    });

    double rss_minute1 = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer minute;
    minute.setSingleShot(true);
    QObject::connect(&minute, &QTimer::timeout, [&] { rss_minute1 = ResidentMegabytes(); });
    minute.start(std::min(60, seconds / 2) * 1000);
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
      std::fprintf(stderr, "%5llds  %10llu blocks  RSS %.1f MB\n",
                   static_cast<long long>(clock.elapsed() / 1000), static_cast<unsigned long long>(received),
                   ResidentMegabytes());
    });
    progress.start(30000);
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::quit(); });
    end.start(seconds * 1000);

    road->Connect();
    QCoreApplication::exec();
    const double rss_end = ResidentMegabytes();
    KissTcpLink& link = road->link();
    const std::uint64_t bytes = link.bytesReceived();
    const LinkState state_at_end = link.state();
    const TelemetrySession& session = road->session();
    const std::uint64_t records = session.RecordCount() + session.store().dropped();
    link.close();

    // Whole frames in the bytes received: what the server had sent, complete.
    std::uint64_t sent = 0, counted = 0;
    for (std::size_t i = 0; counted + frame_sizes[i] <= bytes; i = (i + 1) % frame_sizes.size()) {
      counted += frame_sizes[i];
      ++sent;
    }

    state.counters["rss_minute1_MB"] = rss_minute1;
    state.counters["rss_end_MB"] = rss_end;
    state.counters["rss_growth_pct"] = rss_minute1 > 0 ? 100.0 * (rss_end - rss_minute1) / rss_minute1 : 0;
    state.counters["blocks_received"] = static_cast<double>(received);
    state.counters["blocks_sent"] = static_cast<double>(sent);
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_expected"] = static_cast<double>(expected_records);
    state.counters["store"] = static_cast<double>(session.RecordCount());
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    std::fprintf(
        stderr,
        "soak (%s): %d s, RSS %.1f MB after the first minute, %.1f MB at the end; %llu blocks received "
        "of %llu sent, %llu out of turn; %llu records, %zu in the store\n",
        with_window ? "window" : "headless", seconds, rss_minute1, rss_end,
        static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(out_of_turn), static_cast<unsigned long long>(records),
        session.RecordCount());
    if (state_at_end != LinkState::kConnected) {
      state.SkipWithError("the link lost its connection");
    } else if (received != sent || out_of_turn != 0) {
      state.SkipWithError("frames were lost or out of turn");
    } else if (rss_end > rss_minute1 * 1.10) {
      state.SkipWithError("resident memory grew more than 10 %");
    } else if (records != expected_records ||
               session.RecordCount() !=
                   std::min<std::uint64_t>(expected_records, TelemetryStore::kCapacity)) {
      state.SkipWithError("records were lost, or the store did not roll over at its capacity");
    }
  }
  fs::remove_all(dir);
}

void SoakHeadless(benchmark::State& state) { Soak(state, false); }
BENCHMARK(SoakHeadless)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#ifdef QUORVEL_SOAK_WINDOW
void SoakWindow(benchmark::State& state) { Soak(state, true); }
BENCHMARK(SoakWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
#endif

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
