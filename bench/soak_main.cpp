// Soak run of the live road: `quorvel-tlm serve --rate 0 --loop` replays a
// recording as fast as the link reads, the link deframes every arrival and the
// session decodes and summarises every block into its store, which rolls over
// at 10000 records, for ten minutes (QUORVEL_SOAK_SECONDS).
//
// Reported as counters of one Google Benchmark run:
//   rss_minute1_MB, rss_end_MB, rss_growth_pct  resident memory after the
//       first minute and at the end (the run fails above 10 % growth);
//   blocks_received, blocks_sent      blocks the link handed on, and whole
//       frames in the bytes the link received (the run fails if they differ
//       or a block arrives out of turn);
//   records, store                    records decoded and the store's count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/session.h"
#include "input/kiss.h"
#include "input/kiss_tcp_link.h"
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

// The replay server as a child process; killed when this goes.
class ReplayServerProcess {
 public:
  explicit ReplayServerProcess(const fs::path& recording) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execl(QUORVEL_TLM_PATH, "quorvel-tlm", "serve", recording.c_str(), "--port", "0", "--rate", "0",
            "--loop", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    err_ = fds[0];
  }
  ~ReplayServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  // The port from the server's "serving ... port N" line; 0 if none came.
  int WaitForPort() {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      const std::size_t at = text.find(" port ");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        return std::atoi(text.c_str() + at + 6);
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[512];
      const ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    std::fprintf(stderr, "replay server said: %s\n", text.c_str());
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

void SoakLiveLink(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "quorvel-soak";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);

  const std::vector<Bytes> blocks = MakeSamplePass({kRecordingBlocks, 4});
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
    ReplayServerProcess server(file);
    const int port = server.WaitForPort();
    if (port <= 0) {
      state.SkipWithError("the replay server did not start");
      break;
    }

    KissTcpLink link;
    link.setRemotePort(port);
    TelemetrySession session;  // the real clock, the window's store and statistics list
    std::uint64_t received = 0, out_of_turn = 0, records = 0;
    QObject::connect(&link, &KissTcpLink::blocksArrived, [&](const BlockList& arrived) {
      for (const Bytes& block : arrived) {
        if (block != blocks[received % blocks.size()]) ++out_of_turn;
        ++received;
        records += session.ingest(block).records_added;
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

    link.connectToServer();
    QCoreApplication::exec();
    const double rss_end = ResidentMegabytes();
    const std::uint64_t bytes = link.bytesReceived();
    const int state_at_end = link.state();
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
    state.counters["store"] = static_cast<double>(session.RecordCount());
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    std::fprintf(
        stderr,
        "soak: %d s, RSS %.1f MB after the first minute, %.1f MB at the end; %llu blocks received of %llu "
        "sent, %llu out of turn; %llu records, %zu in the store\n",
        seconds, rss_minute1, rss_end, static_cast<unsigned long long>(received),
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(out_of_turn),
        static_cast<unsigned long long>(records), session.RecordCount());
    if (state_at_end != kLinkConnected)
      state.SkipWithError("the link lost its connection");
    else if (received != sent || out_of_turn != 0)
      state.SkipWithError("frames were lost or out of turn");
    else if (rss_end > rss_minute1 * 1.10)
      state.SkipWithError("resident memory grew more than 10 %");
    else if (session.RecordCount() != std::min<std::uint64_t>(records, TelemetryStore::kCapacity))
      state.SkipWithError("the store did not roll over at its capacity");
  }
  fs::remove_all(dir);
}

BENCHMARK(SoakLiveLink)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
