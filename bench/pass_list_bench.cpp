// SPDX-License-Identifier: GPL-3.0-or-later
// File ▸ Passes… on a month of captures: 200 captures of 1,200 blocks each
// (about 143 MB, made once by make-sample's capture-folder generator into a
// temporary folder, the window's capture folder through conf.ini).
//
// One iteration opens the pass list from the window's menu and runs the
// window's event loop until the last row is in. Its time is from the menu
// command to the first row in the table. Reported besides:
//   first_row_ms   the same, as a counter
//   all_rows_s     from the menu command to the last row
//   open_ms        the longest the menu command itself took (building the
//                  dialog, listing the folder, starting the scan)
//   stall_opening_ms, stall_rows_ms  the longest the window's thread was
//                  busy after that, until the first row (the dialog's first
//                  paint among it) and from there to the last row: how late a
//                  timer of that thread due every 5 ms came at worst, which is
//                  what the operator would feel as the window freezing. On a
//                  loaded machine this includes waiting for a processor.
// The captures are in the page cache after the first iteration (the first
// one reads them from the disk, as right after a pass).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "app/pass_list_dialog.h"
#include "app/pass_table_model.h"
#include "tools/make-sample/capture_folder.h"

namespace quorvel {
namespace {

constexpr int kCaptures = 200;
constexpr int kBlocksPerCapture = 1200;
constexpr int kTickMs = 5;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_pass_list";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void BM_PassListFirstRows(benchmark::State& state) {
  App();
  QTemporaryDir program_dir;
  const QString captures = program_dir.filePath("captures");
  QDir().mkpath(captures);
  try {
    WriteCaptureFolder(QFile::encodeName(captures).toStdString(),
                       CaptureFolderOptions{.captures = kCaptures, .blocks = kBlocksPerCapture});
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  QFile conf(program_dir.filePath("conf.ini"));
  if (!conf.open(QIODevice::WriteOnly) || conf.write("CAPTURE_PATH = captures\r\n") < 0) {
    state.SkipWithError("cannot write conf.ini");
    return;
  }
  conf.close();
  auto window = std::make_unique<MainWindow>(program_dir.path());
  window->show();
  QApplication::processEvents();

  double first_total = 0;
  double all_total = 0;
  double stall_opening = 0;  // until the first row
  double stall_rows = 0;     // from the first row to the last
  double longest_open = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // A timer of the window's thread that should fire every 5 ms: how late
    // it comes is how long the thread was busy.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    qint64 last_tick = 0;
    double first_row = -1;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      double& stall = first_row < 0 ? stall_opening : stall_rows;
      stall = std::max(stall, double(now - last_tick) / 1e6 - kTickMs);
      last_tick = now;
    });
    window->parts().menus.passes()->trigger();
    PassListDialog* dialog = window->parts().menus.passListDialog();
    const qint64 opened = clock.nsecsElapsed();
    longest_open = std::max(longest_open, double(opened) / 1e6);
    last_tick = opened;
    tick.start();
    while (dialog->scanning() || dialog->model().rowCount() < kCaptures) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (first_row < 0 && dialog->model().rowCount() > 0) first_row = double(clock.nsecsElapsed()) / 1e9;
      if (!dialog->scanning() && dialog->model().rowCount() < kCaptures) {
        state.SkipWithError("the pass list did not list every capture");
        return;
      }
    }
    tick.stop();
    const double all = double(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(first_row);
    first_total += first_row;
    all_total += all;
    dialog->close();  // deleted on close
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_row_ms"] = 1000 * first_total / n;
  state.counters["all_rows_s"] = all_total / n;
  state.counters["stall_opening_ms"] = stall_opening;
  state.counters["stall_rows_ms"] = stall_rows;
  state.counters["open_ms"] = longest_open;
}
BENCHMARK(BM_PassListFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
