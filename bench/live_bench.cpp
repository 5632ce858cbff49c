// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder window on the live link at full speed. `quorvel-tlm serve
// --rate 0` replays a recording as fast as the window reads it, while the
// store is full (10000 records, so every new record pushes the oldest out) and
// the chart shows 10000 rows sorted by onboard time: the heaviest refresh the
// window does, once per arrival.
//
// The recording is the sample pass (MakeSamplePass, the blocks of
// samples/pass-sample.kss) ten times over (3000 blocks). The window takes it
// whole, then clears and ticks "TCP client" again, and serve replays it from
// the start to the new connection; this repeats for 30 seconds
// (QUORVEL_LIVE_SECONDS overrides). Every cycle is checked block by block:
// each block the window ingests must be the next block of the recording, and
// a cycle ends only when the window has ingested as many blocks as serve
// reports sending. Any lost, damaged or reordered frame stops the benchmark
// with an error.
//
// With argument 1 a limits file beside the program gives every one of the 110
// channels a yellow and a red high limit, at the 95th and 99th percentile of
// its values in the sample pass, so the panel, the Limits tab and the message
// line have work on most arrivals.
//
// The second argument turns the raw capture on (1, the window's default: every
// frame appended to a capture file in the temporary folder, removed at the
// end) or off (0, CAPTURE=NO), so one run reports the throughput with and
// without it.
//
// The third argument turns SatNOGS DB sharing on (1: SIDS_URL and the station
// in conf.ini, pointed at a stand-in SiDS server on 127.0.0.1 that accepts
// every frame at once) or off (0). The window sends in the background and
// each cycle's clearing of "TCP client" leaves what still waits in an unsent
// file; every frame received must reach the server or such a file.
//
// Reported: blocks per second handled (over the whole run, reconnections
// included), and the time from an arrival to the refreshed window (ingesting
// its blocks, the refresh, and painting what changed) as percentiles.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/limit_watch.h"
#include "app/live_sids.h"
#include "app/main_window.h"
#include "decode/session.h"
#include "input/kiss.h"
#include "input/kiss_tcp_link.h"
#include "tests/input/event_wait.h"
#include "tests/tools/fake_sids.h"
#include "tools/make-sample/sample_pass.h"
#include "ui/history_chart.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

constexpr int kRepeats = 10;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_live";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

double Seconds() {
  bool ok = false;
  const double s = qEnvironmentVariable("QUORVEL_LIVE_SECONDS").toDouble(&ok);
  return ok && s > 0 ? s : 30.0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p / 100.0 * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// "k - - yellow_high red_high" for every channel, from the sample's values.
QByteArray LimitsOnEveryChannel(const std::vector<Bytes>& sample) {
  TelemetrySession session(DefaultClock(), {.capacity = 100000, .max_statistics_lines = 0});
  for (const Bytes& block : sample) session.Ingest(block);
  QByteArray text;
  for (ChannelIndex k : BuiltInDefinition().Channels()) {
    std::vector<double> values;
    for (std::size_t n = 1; n <= session.RecordCount(); ++n)
      values.push_back(session.store().record(n).values[k]);
    const double yellow = Percentile(values, 95);
    const double red = Percentile(values, 99);
    text += QByteArray::number(k) + " - - " + QByteArray::number(yellow, 'g', 17) + ' ' +
            QByteArray::number(red, 'g', 17) + '\n';
  }
  return text;
}

void BM_LiveWindowAtFullSpeed(benchmark::State& state) {
  App();
  const bool with_limits = state.range(0) != 0;
  const bool with_capture = state.range(1) != 0;
  const bool with_sids = state.range(2) != 0;
  state.SetLabel(QStringLiteral("%1, capture %2, SatNOGS %3")
                     .arg(with_limits ? "limits on 110 channels" : "no limits", with_capture ? "on" : "off",
                          with_sids ? "on" : "off")
                     .toStdString());
  std::optional<test::FakeSids> sids;
  if (with_sids) sids.emplace();
  const std::vector<Bytes> sample = MakeSamplePass({});
  std::vector<Bytes> recording;
  for (int r = 0; r < kRepeats; ++r) recording.insert(recording.end(), sample.begin(), sample.end());
  QTemporaryDir dir;
  {
    Bytes kss;
    for (const Bytes& block : recording) AppendKissFrame(kss, block);
    QFile f(dir.filePath("pass.kss"));
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(kss.data()), qint64(kss.size())) != qint64(kss.size())) {
      state.SkipWithError("cannot write the recording");
      return;
    }
  }

  // The server, on a free port; its messages say where, and how many blocks
  // it sent to each client.
  QProcess serve;
  QString serve_log;
  QObject::connect(&serve, &QProcess::readyReadStandardError,
                   [&] { serve_log += QString::fromLocal8Bit(serve.readAllStandardError()); });
  serve.start(QStringLiteral(QUORVEL_TLM_PATH),
              {"serve", dir.filePath("pass.kss"), "--port", "0", "--rate", "0", "--host", "127.0.0.1"});
  const QRegularExpression port_line(QStringLiteral("port (\\d+)\\n"));
  if (!test::WaitFor([&] { return port_line.match(serve_log).hasMatch(); }, 20000)) {
    state.SkipWithError("quorvel-tlm serve did not start");
    return;
  }
  const int port = port_line.match(serve_log).captured(1).toInt();

  // The window, pointed at the server by conf.ini, with a full store and the
  // chart sorted over 10000 rows.
  QFile conf(dir.filePath("conf.ini"));
  conf.open(QIODevice::WriteOnly);
  conf.write(QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n").arg(port).toLatin1());
  if (!with_capture) conf.write("CAPTURE=NO\r\n");
  // The limits raise alarms as well; they are listed, never sent to the desktop.
  conf.write("ALARM_NOTIFY=NO\r\n");
  if (with_sids)
    conf.write(QStringLiteral("SIDS_URL=%1\r\nNORAD_ID=99999\r\nCALLSIGN=N0CALL/P\r\nLATITUDE=48.1\r\nLONGITUDE=-11.6\r\n")
                   .arg(QString::fromStdString(sids->Url()))
                   .toLatin1());
  conf.close();
  if (with_limits) {
    QFile limits(dir.filePath("limits.ini"));
    if (!limits.open(QIODevice::WriteOnly) || limits.write(LimitsOnEveryChannel(sample)) < 0) {
      state.SkipWithError("cannot write the limits file");
      return;
    }
  }
  MainWindow window(dir.path());
  if (window.parts().limits.active() != with_limits) {
    state.SkipWithError("the window did not take the limits file");
    return;
  }
  if (with_sids &&
      (window.parts().live.sids() == nullptr || window.parts().live.sids()->sender() == nullptr)) {
    state.SkipWithError("the window does not send to SatNOGS DB");
    return;
  }
  std::size_t sids_most_waiting = 0;
  for (std::size_t i = 0; window.session().store().dropped() == 0; ++i)
    window.session().Ingest(sample[i % sample.size()]);
  window.RefreshAfterFile();
  if (!window.parts().chart.sortBox()->isChecked() ||
      window.parts().chart.rowCount() != TelemetryStore::kCapacity) {
    state.SkipWithError("the chart is not on 10000 sorted rows");
    return;
  }
  window.show();
  test::WaitFor([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 5000);
  QCoreApplication::processEvents();

  // Each arrival goes through the window's own handler, timed from the moment
  // the link hands it over until what changed has been painted.
  std::vector<double> latencies_ms;
  // Counts what is painted, to be sure the timing includes the painting.
  struct PaintCounter : QObject {
    std::uint64_t paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } chart_paints;
  window.parts().chart.plot()->installEventFilter(&chart_paints);
  std::size_t expected = 0;  // index in the recording of the next block
  std::uint64_t received = 0;
  bool damaged = false;
  // The window's live road takes the link's blocks (its connection has the
  // link as context); here the timed handler below hands them on instead.
  QObject::disconnect(&window.parts().link, &KissTcpLink::blocksArrived, &window.parts().link, nullptr);
  QObject::disconnect(&window.parts().link, &KissTcpLink::blocksArrived, &window, nullptr);
  QObject::connect(&window.parts().link, &KissTcpLink::blocksArrived, [&](const BlockList& blocks) {
    QElapsedTimer t;
    t.start();
    window.parts().live.road().TakeBlocks(blocks);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    latencies_ms.push_back(double(t.nsecsElapsed()) / 1e6);
    for (const Bytes& block : blocks) {
      if (expected >= recording.size() || block != recording[expected]) damaged = true;
      ++expected;
    }
    received += blocks.size();
    if (with_sids)
      sids_most_waiting = std::max(sids_most_waiting, window.parts().live.sids()->waitingCount());
  });

  const QRegularExpression all_sent(QStringLiteral("all (\\d+) blocks sent"));
  const double seconds = Seconds();
  std::uint64_t sent = 0;
  int cycles = 0;
  double elapsed_s = 0;
  for (auto _ : state) {
    QElapsedTimer run;
    run.start();
    while (double(run.elapsed()) / 1000.0 < seconds) {
      // One cycle: connect, take the whole recording, disconnect.
      expected = 0;
      const qsizetype log_from = serve_log.size();
      window.parts().link_box.tcpClientBox()->click();
      const bool done = test::WaitFor(
          [&] {
            auto m = all_sent.match(serve_log, log_from);
            return damaged || (m.hasMatch() && expected >= m.captured(1).toULongLong());
          },
          120000);
      const auto m = all_sent.match(serve_log, log_from);
      const std::uint64_t cycle_sent = m.hasMatch() ? m.captured(1).toULongLong() : 0;
      window.parts().link_box.tcpClientBox()->click();
      if (!done || damaged || cycle_sent != recording.size() || expected != recording.size() ||
          window.parts().link.shortFramesIgnored() != 0 ||
          window.parts().link.oversizeFramesDiscarded() != 0) {
        state.SkipWithError("blocks were lost, damaged or reordered on the way to the window");
        return;
      }
      sent += cycle_sent;
      ++cycles;
    }
    elapsed_s = double(run.nsecsElapsed()) / 1e9;
    state.SetIterationTime(elapsed_s);
  }
  serve.kill();
  serve.waitForFinished(5000);

  // The captures, one per cycle, must hold every frame the window took.
  std::uint64_t capture_bytes = 0;
  const QFileInfoList captures = QDir(dir.filePath("captures")).entryInfoList({"*.kss"}, QDir::Files);
  for (const QFileInfo& f : captures) capture_bytes += std::uint64_t(f.size());
  if (with_capture && (captures.size() != cycles || capture_bytes < received * recording.front().size())) {
    state.SkipWithError("the captures do not hold every frame received");
    return;
  }
  if (!with_capture && !captures.isEmpty()) {
    state.SkipWithError("a capture was written with CAPTURE=NO");
    return;
  }
  state.counters["capture_MB"] = double(capture_bytes) / 1e6;

  if (with_sids) {
    // Every frame either reached the server or waits in an unsent file (one
    // "time|HEX" line a frame). A frame on its way when "TCP client" is
    // cleared is kept for the file as well, since its answer has not come:
    // it may be counted twice, never lost.
    window.close();
    const std::size_t accepted = sids->Accepted().size();
    std::size_t unsent = 0;
    for (const QFileInfo& f : QDir(dir.filePath("captures")).entryInfoList({"quorvel-sids-unsent-*.txt"}, QDir::Files) +
                                  QDir(dir.path()).entryInfoList({"quorvel-sids-unsent-*.txt"}, QDir::Files)) {
      QFile file(f.filePath());
      if (!file.open(QIODevice::ReadOnly)) continue;
      while (!file.atEnd())
        if (file.readLine().contains('|')) ++unsent;
    }
    if (accepted + unsent < received) {
      static std::string why;
      why = QStringLiteral("frames were lost on the way to SatNOGS DB: %1 received, %2 accepted, %3 "
                                         "in unsent files")
                              .arg(received)
                              .arg(accepted)
                              .arg(unsent)
                              .toStdString();
      state.SkipWithError(why.c_str());
      return;
    }
    state.counters["sids_accepted"] = double(accepted);
    state.counters["sids_unsent"] = double(unsent);
    state.counters["sids_sent_twice"] = double(accepted + unsent - received);
    state.counters["sids_most_waiting"] = double(sids_most_waiting);
  }

  state.counters["blocks_sent"] = double(sent);
  state.counters["blocks_received"] = double(received);
  state.counters["blocks_lost"] = double(sent) - double(received);
  state.counters["blocks_per_second"] = double(received) / elapsed_s;
  state.counters["cycles"] = cycles;
  state.counters["arrivals"] = double(latencies_ms.size());
  state.counters["blocks_per_arrival"] =
      double(received) / double(std::max<std::size_t>(1, latencies_ms.size()));
  state.counters["refresh_p50_ms"] = Percentile(latencies_ms, 50);
  state.counters["refresh_p95_ms"] = Percentile(latencies_ms, 95);
  state.counters["refresh_p99_ms"] = Percentile(latencies_ms, 99);
  state.counters["refresh_max_ms"] = Percentile(latencies_ms, 100);
  state.counters["chart_paints_per_arrival"] =
      double(chart_paints.paints) / double(std::max<std::size_t>(1, latencies_ms.size()));
  state.counters["records_in_store"] = double(window.session().RecordCount());
  state.counters["chart_rows"] = double(window.parts().chart.rowCount());
  if (with_limits)
    state.counters["channels_ever_out"] = double(window.parts().limits.history().ChannelsOut());
}

BENCHMARK(BM_LiveWindowAtFullSpeed)
    ->ArgNames({"limits", "capture", "sids"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
