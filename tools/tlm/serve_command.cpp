// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm serve FILE: a KISS TCP server that replays a recording's blocks,
// for trying the live link without a radio.
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/link_defaults.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/option_checks.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/replay_server.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

// Sixty megabytes a second: faster than any link this is meant to try, and
// far inside what the replay's clock arithmetic holds.
constexpr double kMaxRate = 100000;

struct ServeOptions {
  std::string file;
  std::string host = kDefaultLinkHost;
  int port = kDefaultLinkPort;
  double rate = 1;  // about the pace of blocks during a pass
  bool loop = false;
};

// RunServe reads the whole recording before anything listens, then builds the server, listens and
// runs the Qt event loop until a stop signal ends it. The status is that of the loop's exit.
// Errors before the loop return at once: a host that is not an IP address gives kExitUsage, and a
// recording with no whole block or a port that cannot be listened on gives kExitInputError.
int RunServe(const ServeOptions& options) {
  // The signal handlers are installed before the recording is read, so that a stop during a long
  // read is noted and reported by ThrowIfStopped below.
  const StopSignals stop_signals;
  QHostAddress address;
  // "localhost" is the one name accepted. Every other host must parse as a numeric IP address, so
  // a name such as "my-pc" is a usage error.
  if (options.host == "localhost") {
    address = QHostAddress(QHostAddress::LocalHost);
  } else if (!address.setAddress(QString::fromStdString(options.host))) {
    PrintError("--host: \"" + options.host + "\" is not an IP address");
    return kExitUsage;
  }

  std::vector<Bytes> blocks;
  // Each whole block is copied out, because `block` is only a view into the reader's data. Shorter
  // blocks are dropped without a warning.
  const BlockIngest collect = [&blocks](ByteView block, ReceiveMillis) {
    // Only whole blocks are worth replaying: the link takes nothing shorter.
    if (block.size() == kBlockSize) blocks.emplace_back(block.begin(), block.end());
    return IngestResult{};
  };
  PduLength length;
  ProgressLine progress;
  const RecordingReport report = ReadRecordingFile(options.file, collect, length, progress);
  // Warnings about the recording are printed but do not stop the replay; only having no whole
  // block at all does.
  for (const std::string& w : report.Warnings(RecordingReport::RecordCheck::kSkip)) PrintWarning(w);
  if (blocks.empty()) {
    PrintError(options.file + ": no telemetry block to replay");
    return kExitInputError;
  }

  // These are static because QCoreApplication keeps references to argc and argv for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "quorvel-tlm";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ReplayServer server(blocks, ReplayServer::Options{.blocks_per_second = options.rate, .loop = options.loop});
  // Releases the local list's memory once the server has been built from it.
  blocks.clear();
  blocks.shrink_to_fit();
  QString error;
  // With --port 0 the system picks the port, which is why the note below prints server.port()
  // rather than options.port.
  if (!server.Listen(address, static_cast<quint16>(options.port), &error)) {
    PrintError("cannot listen on " + options.host + " port " + std::to_string(options.port) + ": " +
               error.toStdString());
    return kExitInputError;
  }
  PrintNote("serving " + std::to_string(server.block_count()) + " blocks from " + options.file + " on " +
            address.toString().toStdString() + " port " + std::to_string(server.port()));
  ThrowIfStopped();  // a signal while the recording was read
  std::optional<QSocketNotifier> on_signal;
  // There is no notifier when the signal pipe could not be made (read_fd() is -1).
  if (stop_signals.read_fd() >= 0) on_signal.emplace(stop_signals.read_fd(), QSocketNotifier::Read);
  if (on_signal)
    QObject::connect(&*on_signal, &QSocketNotifier::activated, [&] {
      stop_signals.Drain();
      if (const int s = StopSignals::Caught(); s != 0) {
        NoteStopping(s);
        QCoreApplication::exit(InterruptedStatus(s));
      }
    });
  return app.exec();
}

}  // namespace

// The options live in a shared_ptr so that both the parser's bindings and the runner stored in
// `chosen` outlive this function. RunServe only runs when the caller invokes `chosen` after
// parsing.
void AddServeCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<ServeOptions>();
  Command cmd = program.AddSubcommand(
      "serve",
      "Replay a recording's blocks as a KISS TCP server (FEND, command 00, escaped data, FEND per block); "
      "every client receives the recording from its first block");
  cmd.AddOption("file", options->file, "Recording to replay (.kss or hex-dump log)")
      .Required()
      .TypeName("FILE");
  cmd.AddOption("--host", options->host, "Address to listen on (loopback unless told otherwise)")
      .ShowDefault();
  cmd.AddOption("--port", options->port, "TCP port; 0 picks a free one (printed on standard error)")
      .CheckRange(0, 65535)
      .ShowDefault();
  cmd.AddOption("--rate", options->rate, "Blocks per second to each client; 0 sends as fast as it reads")
      .TypeName("BLOCKS_PER_SECOND")
      .Check(NumberWithin(0, kMaxRate))
      .ShowDefault();
  cmd.AddFlag("--loop", options->loop, "Start again from the first block after the last");
  cmd.OnChosen([options, &chosen] { chosen = [options] { return RunServe(*options); }; });
}

}  // namespace quorvel::tlm
