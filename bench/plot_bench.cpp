// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window at the sizes a long pass reaches: a full redraw (rebuild
// from the store plus a render into a 1200 x 800 pixmap) and one live arrival
// (a record appended, then the redraw the live path makes). Run with
// QT_QPA_PLATFORM=offscreen (set here when nothing else was asked for).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QPixmap>
#include <QStandardPaths>
#include <cmath>

#include "decode/definition.h"
#include "decode/session.h"
#include "decode/telemetry.h"
#include "decode/time_services.h"
#include "tests/decode/decode_test_support.h"
#include "ui/plot_window.h"

namespace {

using namespace quorvel;

// Channels of three units, as an operator would pick them.
const ChannelIndex kChannels[kMaxPlotChannels] = {
    quorvel::test::Channel("Battery #0 (V)"),         quorvel::test::Channel("Battery #1 (V)"),
    quorvel::test::Channel("Solar array bus (V)"),    quorvel::test::Channel("Battery #0 (°C)"),
    quorvel::test::Channel("Battery #1 (°C)"),        quorvel::test::Channel("Charger #0 output (mA)"),
    quorvel::test::Channel("Charger #1 output (mA)"), quorvel::test::Channel("5V bus (V)"),
};

void FillRecord(TelemetryRecord& r, std::size_t i) {
  const double seconds = 572868000.0 + 5.0 * static_cast<double>(i);
  r.rx_time = UnixMillis(std::chrono::milliseconds(1519567387125));  // 2018-02-25 14:03:07.125
  r.obc_time = ObcSecondsToInstant(seconds);
  for (ChannelIndex k : quorvel::BuiltInDefinition().Channels())
    r.values[static_cast<std::size_t>(k)] = 3.9 + std::sin(static_cast<double>(i) / 40.0 + k) * (k % 7);
  r.values[quorvel::test::OnboardTimeChannel()] = seconds;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Args: channels, records.
void BM_PlotRedraw(benchmark::State& state) {
  const auto channels = static_cast<int>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  TelemetryStore store;
  for (std::size_t i = 0; i < n; ++i) FillRecord(store.Append(), i);
  const std::size_t heap_before = HeapInUse();
  PlotWindow window(store, quorvel::SharedBuiltInDefinition());
  for (int c = 0; c < channels; ++c) window.AddChannel(kChannels[c]);
  for (auto _ : state) {
    window.RecordsReplaced();
    QPixmap picture = window.plot()->toPixmap(1200, 800);
    benchmark::DoNotOptimize(picture);
  }
  state.counters["window_heap_MB"] = static_cast<double>(HeapInUse() - heap_before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlotRedraw)
    ->Args({1, 10000})
    ->Args({8, 1000})
    ->Args({8, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One live arrival into a full store: the record appended (the oldest
// dropped), then the plot's redraw, shown on screen at 1200 x 800.
void BM_PlotLiveArrival(benchmark::State& state) {
  const auto channels = static_cast<int>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  TelemetryStore store(n);
  std::size_t i = 0;
  for (; i < n; ++i) FillRecord(store.Append(), i);
  PlotWindow window(store, quorvel::SharedBuiltInDefinition());
  for (int c = 0; c < channels; ++c) window.AddChannel(kChannels[c]);
  window.resize(1200, 800);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    FillRecord(store.Append(), i++);
    window.Rebuild();
  }
}
BENCHMARK(BM_PlotLiveArrival)
    ->Args({8, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // the window keeps its channels in settings: not the user's
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
