// SPDX-License-Identifier: GPL-3.0-or-later
// DrawChart and ShowRecord at the sizes a long pass reaches, and the Packet
// Bytes window following the record shown. Run with
// QT_QPA_PLATFORM=offscreen (set here when nothing else was asked for).
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QStandardPaths>
#include <QCheckBox>
#include <QPixmap>
#include <cmath>
#include <memory>

#include "decode/definition.h"
#include "tests/decode/decode_test_support.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"
#include "tests/ui/window_parts.h"
#include "ui/channel_panel.h"
#include "ui/history_chart.h"
#include "ui/packet_bytes_window.h"

namespace {

using namespace quorvel;

// n records of a pass: onboard times that mostly rise but jump back now and
// then (so the sorted order has work to do), values that wander.
void FillStore(TelemetryStore& store, std::size_t n) {
  store.Clear();
  for (std::size_t i = 0; i < n; ++i) {
    TelemetryRecord& r = store.Append();
    const double seconds = 572868000.0 + 5.0 * static_cast<double>(i) - ((i % 37 == 0) ? 400.0 : 0.0);
    r.rx_time = UnixMillis(std::chrono::milliseconds(1519567387125));  // 2018-02-25 14:03:07.125
    r.obc_time = ObcSecondsToInstant(seconds);
    for (ChannelIndex k : quorvel::BuiltInDefinition().Channels()) {
      r.values[static_cast<std::size_t>(k)] = 3.9 + std::sin(static_cast<double>(i) / 40.0 + k) * (k % 7);
    }
    r.values[quorvel::test::OnboardTimeChannel()] = seconds;
  }
}

// Args: record count, bars (1) or line (0), sorted (1) or record order (0).
// Each iteration is one DrawChart and one render of the chart into a pixmap.
void BM_DrawChart(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool bars = state.range(1) != 0;
  const bool sorted = state.range(2) != 0;
  testing::ChartParts window;
  FillStore(window.store_, n);
  HistoryChart& chart = *window.chart_;
  chart.barBox()->setChecked(bars);
  chart.sortBox()->setChecked(sorted);
  for (auto _ : state) {
    chart.DrawChart(4);
    QPixmap picture = chart.plot()->toPixmap();
    benchmark::DoNotOptimize(picture);
  }
  state.SetLabel(std::string(bars ? "bars" : "line") + (sorted ? ", sorted" : ", record order"));
}
BENCHMARK(BM_DrawChart)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}, {0, 1}})
    ->ArgNames({"records", "bars", "sorted"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One ShowRecord of a record that differs from the one shown before in every
// box, as when the operator steps through a pass.
void BM_ShowRecord(benchmark::State& state) {
  testing::PanelParts window;
  FillStore(window.store_, 2);
  window.store_.Append();  // record 3: every value 0
  ChannelPanel& panel = *window.panel_;
  panel.InitChannelPanel();
  long n = 1;
  for (auto _ : state) {
    panel.ShowRecord(n);
    n = n == 1 ? 3 : 1;
  }
}
BENCHMARK(BM_ShowRecord)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The Packet Bytes window, shown, following the panel from one record to
// another whose every byte differs: the window's copy of the packet, its
// readings of the chosen field, and a full repaint of the window.
void BM_PacketBytesFollowRecord(benchmark::State& state) {
  TelemetryStore store;
  FillStore(store, 2);
  std::array<TelemetryRecord, 2> records{store.record(1), store.record(2)};
  for (std::size_t i = 0; i < kPacketSize; ++i) {
    records[0].packet[i] = static_cast<std::uint8_t>(i * 7);
    records[1].packet[i] = static_cast<std::uint8_t>(~(i * 7));
  }
  PacketBytesWindow window('.', quorvel::SharedBuiltInDefinition());
  window.show();
  window.SetChannel(quorvel::test::Channel("Battery #0 (V)"));
  std::size_t n = 0;
  for (auto _ : state) {
    window.ShowRecord(&records[n]);
    // The offscreen platform paints nothing on its own: draw the window as the screen would.
    QPixmap picture = window.grab();
    benchmark::DoNotOptimize(picture);
    n ^= 1;
  }
}
BENCHMARK(BM_PacketBytesFollowRecord)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // keep the user's settings out of it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
