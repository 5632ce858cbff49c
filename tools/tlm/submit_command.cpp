// quorvel-tlm submit FILE... --sids-url URL --norad N --callsign CALL
// --latitude DEG --longitude DEG: shares the frames of recordings made
// offline (or of an unsent file left by an earlier run) with the SatNOGS
// database, each with the time it was received.
#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/file_source.h"
#include "input/frame.h"
#include "input/frame_list_reader.h"
#include "input/kiss_file_reader.h"
#include "input/recording.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/core_application.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/sids_output.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

struct SubmitOptions {
  std::vector<std::string> files;
  SidsOptions sids;
};

constexpr std::size_t kSubmitChunk = 64 * 1024;

struct FileCounts {
  std::size_t sent = 0;     // data frames handed to the sender
  std::size_t untimed = 0;  // data frames without a receive time
};

// Hands every data frame of one file with its receive time to `output`. A
// capture's frames take the time of the timestamp frame before them; a frame
// list's lines carry their own. Throws InputError when the file cannot be read.
FileCounts SubmitFile(const std::string& path, SidsOutput& output, bool& refused) {
  FileCounts counts;
  FileSource file;
  if (!file.Open(path)) throw InputError(path + ": cannot open: " + file.error());
  file.set_wake_fd(StopSignals::WakeFd());
  std::vector<std::uint8_t> buffer(kSubmitChunk);
  const auto read = [&]() -> std::size_t {
    const std::optional<std::size_t> n = file.Read(buffer.data(), buffer.size());
    if (!n) {
      ThrowIfStopped();
      throw InputError(path + ": cannot read: " + file.error());
    }
    return *n;
  };
  std::size_t n = read();
  const RecordingKind kind = ChooseRecordingKind(OpenedBy::kName, path, ByteView(buffer.data(), n));
  if (kind == RecordingKind::kHexDumpLog) {
    refused = true;
    PrintError(path + ": a hex-dump log holds no receive times, and SatNOGS DB needs the time each frame was "
                      "received; nothing of it is sent");
    return counts;
  }
  file.DoneLookingAhead();
  std::optional<std::uint64_t> receive_ms;  // from a capture's last timestamp frame
  const FrameSink sink = [&](const Frame& frame) {
    if (frame.command == kTimestampCommand && ClassifyFrame(frame) == FrameKind::kTimestamp) {
      receive_ms = TimestampOf(frame.data);
      return;
    }
    if (frame.command != 0) return;  // not a data frame
    const std::optional<std::uint64_t> at = frame.received_ms ? frame.received_ms : receive_ms;
    if (!at) {
      ++counts.untimed;
      return;
    }
    output.Add(*at, frame.data);
    ++counts.sent;
  };
  std::optional<KissFileReader> kiss;
  std::optional<FrameListReader> list;
  if (kind == RecordingKind::kKiss) {
    kiss.emplace(sink);
  } else {
    list.emplace(sink);
  }
  while (n > 0) {
    const ByteView chunk(buffer.data(), n);
    if (kiss) {
      kiss->Feed(chunk);
    } else {
      list->Feed(chunk);
    }
    output.Pace();
    n = read();
  }
  if (kiss) {
    kiss->Finish();
  } else if (const FrameListScan scan = list->Finish(); scan.lines_skipped > 0) {
    PrintWarning(path + ": " + SkippedLinesText(scan));
  }
  if (counts.sent == 0) {
    refused = true;
    PrintError(path + (counts.untimed > 0 ? ": no receive times (a KISS file without timestamp frames); "
                                          : ": no frame with a receive time; ") +
               "SatNOGS DB needs the time each frame was received, so nothing of it is sent");
  } else if (counts.untimed > 0) {
    PrintWarning(path + ": " + std::to_string(counts.untimed) +
                 (counts.untimed == 1 ? " frame comes" : " frames come") +
                 " before the first timestamp frame, without a receive time; not sent");
  }
  return counts;
}

int RunSubmit(const SubmitOptions& options, const SidsSender::Options& settings) {
  const StopSignals stop_signals;
  const std::unique_ptr<QCoreApplication> app = MakeCoreApplication();
  for (const std::string& file : options.files) CheckReadable(file);
  SidsOutput output(settings);
  bool refused = false;
  std::size_t untimed = 0;
  for (const std::string& file : options.files) untimed += SubmitFile(file, output, refused).untimed;
  const auto wait = StopSignals::Caught() != 0 ? SidsOutput::Wait::kNot : SidsOutput::Wait::kForTheServer;
  const int status = output.Finish(wait, true);
  if (const int s = StopSignals::Caught(); s != 0) return InterruptedStatus(s);
  return status == kExitOk && !refused && untimed == 0 ? kExitOk : kExitInputError;
}

}  // namespace

void AddSubmitCommand(CLI::App& app, CommandRunner& chosen) {
  auto options = std::make_shared<SubmitOptions>();
  CLI::App* cmd = app.add_subcommand(
      "submit",
      "Share the frames of recordings that carry receive times (captures with timestamp frames, frame lists, "
      "unsent files) with the SatNOGS database");
  cmd->footer(
      "Each frame is POSTed with its receive time and the station's callsign and position. Frames the server "
      "does not accept are left in quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt in the working folder, which submit "
      "sends again. A file without receive times is refused. Gives up after 60 s without progress. Exit status: "
      "0 when every frame was accepted, 1 otherwise, 2 on a usage error.");
  cmd->add_option("files", options->files, "Recordings with receive times, sent in this order")
      ->required()
      ->type_name("FILE");
  AddSidsOptions(*cmd, options->sids);
  cmd->get_option("--sids-url")->required();
  cmd->callback([options, &chosen] {
    chosen = [options] {
      std::optional<SidsSender::Options> settings;
      if (!CheckSidsOptions(options->sids, settings)) return kExitUsage;
      return RunSubmit(*options, *settings);
    };
  });
}

}  // namespace quorvel::tlm
