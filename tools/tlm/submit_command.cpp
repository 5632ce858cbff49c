// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-tlm submit FILE... --sids-url URL --norad N --callsign CALL
// --latitude DEG --longitude DEG: shares the frames of recordings made
// offline (or of an unsent file left by an earlier run) with the SatNOGS
// database, each with the time it was received.
//
// quorvel-tlm submit FILE.lp... --influx-url URL: sends the points of an
// InfluxDB unsent file again, the lines as they are, in their own precision.
#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/file_source.h"
#include "input/frame.h"
#include "input/recording.h"
#include "input/recording_kinds.h"
#include "output/influx_sender.h"
#include "output/line_protocol.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/core_application.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/influx_output.h"
#include "tools/tlm/recording.h"
#include "tools/tlm/sids_output.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

struct SubmitOptions {
  std::vector<std::string> files;
  SidsOptions sids;
  std::optional<std::string> influx_url;
};

constexpr std::size_t kSubmitChunk = 64 * 1024;

struct FileCounts {
  std::size_t sent = 0;     // data frames handed to the sender
  std::size_t untimed = 0;  // data frames without a receive time
};

// Hands every data frame of one file with its receive time to `output`, on
// the recording road: a capture's frames take the time of the timestamp
// frame before them; a frame list's lines carry their own. Throws InputError
// when the file cannot be read.
FileCounts SubmitFile(const std::string& path, SidsOutput& output, bool& refused) {
  FileCounts counts;
  FileSource file;
  if (!file.Open(path)) throw InputError(path + ": cannot open: " + file.error());
  file.set_wake_fd(StopSignals::WakeFd());
  PduLength unused;
  ReadOptions read{.opened_by = OpenedBy::kName, .path = path};
  read.takes = HasReceiveTimes;
  read.on_frame = [&](const Frame& frame, ReceiveMillis at) {
    if (frame.command != 0) return;  // not a data frame
    if (!at) {
      ++counts.untimed;
      return;
    }
    output.Add(*at, frame.data);
    ++counts.sent;
  };
  read.progress = [&output](std::uint64_t, std::size_t) {
    output.Pace();
    if (const int s = StopSignals::Caught(); s != 0) {
      // Stopped: nothing more is sent, but every frame not accepted, read or
      // not, goes on to the unsent file, in order.
      NoteStopping(s);
      output.HoldBack();
    }
  };
  // The frames themselves are sent: no block is decoded.
  const RecordingOutcome outcome = ReadRecording(file, read, unused, BlockIngest());
  if (outcome.end == RecordingOutcome::End::kRefused) {
    refused = true;
    PrintError(path +
               ": a hex-dump log holds no receive times, and SatNOGS DB needs the time each frame was "
               "received; nothing of it is sent");
    return counts;
  }
  // A pipe is not waited for after a stop signal: what it has not given yet
  // was never received here.
  if (outcome.end != RecordingOutcome::End::kComplete && StopSignals::Caught() == 0) {
    throw InputError(path + ": cannot read: " + outcome.read_error);
  }
  for (const Remark& remark : Remarks(outcome)) {
    if (remark.kind == RemarkKind::kLinesSkipped) PrintWarning(path + ": " + RemarkText(outcome, remark));
  }
  if (counts.sent == 0) {
    refused = true;
    PrintError(path +
               (counts.untimed > 0 ? ": no receive times (a KISS file without timestamp frames); "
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

// A line of line protocol as this program writes it: a measurement and its
// fields (so at least one blank), no control character.
bool IsPointLine(std::string_view line) {
  if (line.find(' ') == std::string_view::npos) return false;
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}
// Blank lines and comments ('#') are passed over.
bool PassedOver(std::string_view line) { return line.empty() || line.front() == '#'; }

// Calls fn(line) for every line of the file (without its end), front to
// back; throws InputError when it cannot be read. A pipe is read no further
// after a stop signal.
template <typename Fn>
void ForEachLine(const std::string& path, Fn&& fn) {
  FileSource file;
  if (!file.Open(path)) throw InputError(path + ": cannot open: " + file.error());
  file.set_wake_fd(StopSignals::WakeFd());
  std::vector<std::uint8_t> buffer(kSubmitChunk);
  std::string pending;
  for (;;) {
    const std::optional<std::size_t> n = file.Read(buffer.data(), buffer.size());
    if (!n && StopSignals::Caught() != 0) break;
    if (!n) throw InputError(path + ": cannot read: " + file.error());
    if (*n == 0) break;
    pending.append(reinterpret_cast<const char*>(buffer.data()), *n);
    std::size_t at = 0;
    for (std::size_t end; (end = pending.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string_view line(pending.data() + at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      fn(line);
    }
    pending.erase(0, at);
  }
  if (!pending.empty()) fn(std::string_view(pending));
}

enum class PointFileSent {
  kAll,
  kNotAllPoints,  // lines that are not points (or none at all) were not sent
  kNotAccepted,   // the server did not take them all: the rest is in an unsent file
};

// Sends one file's points, the accepted ones counted in `accepted`.
PointFileSent SubmitPointFile(const std::string& path, const std::string& url, std::uint64_t& accepted) {
  std::optional<InfluxOutput> output;
  std::string lines;
  std::size_t number = 0;
  std::size_t not_points = 0;
  std::size_t first_not_point = 0;
  ForEachLine(path, [&](std::string_view line) {
    ++number;
    if (PassedOver(line)) return;
    if (!IsPointLine(line)) {
      if (not_points++ == 0) first_not_point = number;
      return;
    }
    if (!output) {
      // The points keep the precision they were written in, which the first
      // one's timestamp tells; where it does not, the URL's is taken.
      std::string sent_url = url;
      if (const std::optional<TimestampPrecision> precision = TimestampPrecisionOfPoint(line)) {
        sent_url = InfluxWriteUrl(QUrl(QString::fromStdString(url)), *precision).toString().toStdString();
      }
      output.emplace(url, sent_url);
    }
    lines.append(line);
    lines += '\n';
    if (lines.size() < kSubmitChunk) return;
    output->Add(lines);
    lines.clear();
    if (const int s = StopSignals::Caught(); s != 0) {
      // Stopped: nothing more is sent; the rest of the file follows the
      // points waiting into the unsent file.
      NoteStopping(s);
      output->HoldBack();
    }
    output->Pace(InfluxOutput::OnStop::kReturn);
  });
  if (!output) {
    PrintError(path +
               ": no InfluxDB point (line protocol, as quorvel-unsent-*.lp files hold it) in it; nothing "
               "is sent");
    return PointFileSent::kNotAllPoints;
  }
  if (not_points > 0) {
    PrintError(path + ": " + std::to_string(not_points) + (not_points == 1 ? " line is" : " lines are") +
               " not an InfluxDB point (the first: line " + std::to_string(first_not_point) + "); not sent");
  }
  output->Add(lines);
  const auto wait = StopSignals::Caught() != 0 ? InfluxOutput::Wait::kNot : InfluxOutput::Wait::kForTheServer;
  const int status = output->Finish(wait);
  accepted += output->AcceptedCount();
  if (status != kExitOk) return PointFileSent::kNotAccepted;
  return not_points == 0 ? PointFileSent::kAll : PointFileSent::kNotAllPoints;
}

int RunSubmitPoints(const SubmitOptions& options) {
  const StopSignals stop_signals;
  const std::unique_ptr<QCoreApplication> app = MakeCoreApplication();
  for (const std::string& file : options.files) CheckReadable(file);
  std::uint64_t accepted = 0;
  bool all = true;
  std::size_t next = 0;
  while (next < options.files.size() && StopSignals::Caught() == 0) {
    const PointFileSent sent = SubmitPointFile(options.files[next++], *options.influx_url, accepted);
    if (sent != PointFileSent::kAll) all = false;
    // The server is away or refuses: the files after this one are not tried now.
    if (sent == PointFileSent::kNotAccepted) break;
  }
  // Files not tried stay as they are.
  for (; next < options.files.size(); ++next) {
    all = false;
    PrintError(options.files[next] + " not sent; send it again with: quorvel-tlm submit " +
               ShellWord(options.files[next]) + " --influx-url URL");
  }
  std::printf("%llu points accepted\n", static_cast<unsigned long long>(accepted));
  std::fflush(stdout);
  if (const int s = StopSignals::Caught(); s != 0) return InterruptedStatus(s);
  return all ? kExitOk : kExitInputError;
}

}  // namespace

void AddSubmitCommand(Command& program, CommandRunner& chosen) {
  auto options = std::make_shared<SubmitOptions>();
  Command cmd = program.AddSubcommand(
      "submit",
      "Share the frames of recordings that carry receive times (captures with timestamp frames, frame lists, "
      "unsent files) with the SatNOGS database");
  cmd.SetFooter(
      "Each frame is POSTed with its receive time and the station's callsign and position. Frames the server "
      "does not accept are left in quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt in the working folder, which "
      "submit "
      "sends again. A file without receive times is refused. With --influx-url instead, the files are "
      "InfluxDB "
      "unsent files (quorvel-unsent-YYYYMMDD-HHMMSS.lp), whose points are sent again as they are. Gives up "
      "after "
      "60 s without progress. Exit status: 0 when every frame or point was accepted, 1 otherwise, 2 on a "
      "usage "
      "error.");
  cmd.AddOption("files", options->files,
                "Recordings with receive times, or InfluxDB unsent files, sent in this order")
      .Required()
      .TypeName("FILE");
  AddSidsOptions(cmd, options->sids);
  cmd.AddOption(
         "--influx-url", options->influx_url,
         "Send the points of InfluxDB unsent files (.lp) to this write URL, in the precision they were "
         "written in; a token comes from QUORVEL_INFLUX_TOKEN")
      .TypeName("URL");
  cmd.OnChosen([options, &chosen] {
    chosen = [options] {
      if (options->influx_url.has_value() == options->sids.url.has_value()) {
        PrintError(
            "submit needs --sids-url (frames for SatNOGS DB) or --influx-url (points of InfluxDB unsent "
            "files), one of them");
        return kExitUsage;
      }
      if (options->influx_url) {
        std::optional<SidsSender::Options> none;
        if (!CheckSidsOptions(options->sids, none)) return kExitUsage;
        TimestampPrecision precision = TimestampPrecision::kSeconds;
        std::string error;
        if (!InfluxOutput::CheckSettings(*options->influx_url, precision, &error)) {
          PrintError(error);
          return kExitUsage;
        }
        return RunSubmitPoints(*options);
      }
      std::optional<SidsSender::Options> settings;
      if (!CheckSidsOptions(options->sids, settings)) return kExitUsage;
      return RunSubmit(*options, *settings);
    };
  });
}

}  // namespace quorvel::tlm
