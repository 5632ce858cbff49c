// SPDX-License-Identifier: GPL-3.0-or-later
// KissTcpLink's arrival handling: a server on 127.0.0.1 writes KISS frames of
// the sample pass, the link deframes every arrival and hands its blocks on.
// Reported in blocks per second, for one frame per write (a server keeping
// pace with the radio) up to many per write (a replay at full speed, where the
// link reads several frames and parts of frames at once). The "Ingest"
// variant also decodes and summarises every block into a TelemetrySession,
// the road a live block takes before the window refreshes.
#include <benchmark/benchmark.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

#include "decode/session.h"
#include "output/capture_writer.h"
#include "input/kiss.h"
#include "input/kiss_tcp_link.h"
#include "tests/input/event_wait.h"
#include "tools/make-sample/sample_pass.h"

namespace quorvel {
namespace {

// How long a wait may take before the run counts as failed.
constexpr int kWaitMs = 10000;

void LinkArrivals(benchmark::State& state, bool ingest, bool capture = false) {
  test::EnsureCoreApplication();
  const int frames_per_write = int(state.range(0));

  const std::vector<Bytes> blocks = MakeSamplePass({frames_per_write, 4});
  Bytes wire;
  for (const Bytes& block : blocks) AppendKissFrame(wire, block);
  const QByteArray batch(reinterpret_cast<const char*>(wire.data()), qsizetype(wire.size()));

  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    state.SkipWithError("cannot listen on 127.0.0.1");
    return;
  }
  KissTcpLink link;
  link.setRemotePort(server.serverPort());
  FixedClock clock(ClockReading{{2026, 12, 13, 10, 0, 0}, 0, 0});
  TelemetrySession session(clock, {.capacity = TelemetryStore::kCapacity, .max_statistics_lines = 0});
  std::size_t received = 0;
  QObject::connect(&link, &KissTcpLink::blocksArrived, [&](const BlockList& arrived) {
    received += arrived.size();
    const UnixMillis received_at = link.lastArrivalMillis();
    if (ingest)
      for (const Bytes& block : arrived) benchmark::DoNotOptimize(session.Ingest(block, received_at));
  });
  // The window's capture: every raw frame appended to a file in a temporary
  // folder (removed at the end) before the blocks are ingested.
  QTemporaryDir capture_dir;
  std::optional<CaptureWriter> writer;
  if (capture) {
    writer.emplace(CaptureWriter::InFolder(capture_dir.path().toStdString()));
    QObject::connect(&link, &KissTcpLink::framesArrived, [&](const RawArrival& arrival) {
      if (!writer->Write(arrival)) state.SkipWithError("the capture could not be written");
    });
  }
  link.connectToServer();
  if (!test::WaitFor([&] { return server.hasPendingConnections() && link.state() == LinkState::kConnected; },
                     kWaitMs)) {
    state.SkipWithError("the link did not connect");
    return;
  }
  QTcpSocket* peer = server.nextPendingConnection();

  for (auto _ : state) {
    const std::size_t target = received + blocks.size();
    peer->write(batch);
    if (!test::WaitFor([&] { return received >= target; }, kWaitMs)) {
      state.SkipWithError("blocks went missing");
      break;
    }
  }
  const double total_blocks = double(state.iterations()) * double(blocks.size());
  state.counters["blocks_per_second"] = benchmark::Counter(total_blocks, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * batch.size());
  if (writer) {
    writer->Close();
    state.counters["capture_MB"] = double(writer->bytes_written()) / 1e6;
  }
  link.close();
}

void BM_LinkArrivals(benchmark::State& state) { LinkArrivals(state, false); }
void BM_LinkArrivalsIngest(benchmark::State& state) { LinkArrivals(state, true); }

BENCHMARK(BM_LinkArrivals)->ArgName("frames_per_write")->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(BM_LinkArrivalsIngest)->ArgName("frames_per_write")->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

// The same road with the raw capture on: compare with BM_LinkArrivalsIngest
// of the same run.
void BM_LinkArrivalsIngestCapture(benchmark::State& state) { LinkArrivals(state, true, true); }
BENCHMARK(BM_LinkArrivalsIngestCapture)->ArgName("frames_per_write")->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
