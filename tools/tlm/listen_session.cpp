// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/listen_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "decode/alarm_road.h"
#include "decode/csv_format.h"
#include "decode/session.h"
#include "input/kiss_tcp_link.h"
#include "input/live_road.h"
#include "output/capture_writer.h"
#include "output/line_protocol.h"
#include "output/record_text.h"
#include "tools/tlm/alarm_commands.h"
#include "tools/tlm/alarm_log.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/core_application.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/influx_output.h"
#include "tools/tlm/iso_times.h"
#include "tools/tlm/same_file.h"
#include "tools/tlm/sids_output.h"
#include "tools/tlm/stop_signals.h"
#include "tools/tlm/streaming_session.h"

namespace quorvel::tlm {

namespace {

// Where the CSV goes. A file is opened (and created if need be) before the
// link connects, so an unwritable place is known at once, but it is emptied
// only once the link is connected: a server that cannot be reached leaves an
// earlier recording of the same name as it was.
class CsvSink {
 public:
  explicit CsvSink(const std::string& path) : to_stdout_(path == "-"), path_(path) {}
  ~CsvSink() { Close(); }
  CsvSink(const CsvSink&) = delete;
  CsvSink& operator=(const CsvSink&) = delete;

  std::string name() const { return to_stdout_ ? std::string("standard output") : path_; }

  bool Open(std::string* error) {
    if (to_stdout_) {
      fd_ = STDOUT_FILENO;
      return true;
    }
    struct stat st {};
    existed_ = stat(path_.c_str(), &st) == 0;
    if (existed_ && S_ISDIR(st.st_mode)) {
      *error = "cannot write " + path_ + ": it is a folder";
      return false;
    }
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail(error);
    regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return true;
  }

  // Empties a regular file and writes the header.
  bool Begin(std::string_view header, std::string* error) {
    if (regular_ && ftruncate(fd_, 0) != 0) return Fail(error);
    begun_ = true;
    size_ = 0;
    return Write(header, error);
  }

  // Writes all of text; with nothing buffered in between, it is on its way to
  // the file (or the reader of standard output) when this returns. When only
  // part of it could be written (a full disk), a regular file is cut back to
  // where it was, so it never ends inside a line.
  bool Write(std::string_view text, std::string* error) {
    const std::string_view whole = text;
    while (!text.empty()) {
      const ssize_t n = write(fd_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        const int reason = errno;
        if (regular_ && text.size() < whole.size() && ftruncate(fd_, static_cast<off_t>(size_)) == 0) {
          lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
        }
        errno = reason;
        return Fail(error);
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    size_ += whole.size();
    return true;
  }

  void Close() {
    if (fd_ < 0 || fd_ == STDOUT_FILENO) return;
    close(fd_);
    fd_ = -1;
    // A file made for a recording that never started is not left behind.
    if (!begun_ && !existed_) unlink(path_.c_str());
  }

 private:
  bool Fail(std::string* error) {
    *error = "cannot write " + name() + ": " + std::strerror(errno);
    return false;
  }

  bool to_stdout_;
  std::string path_;
  int fd_ = -1;
  bool existed_ = false;
  bool regular_ = false;
  bool begun_ = false;
  std::uint64_t size_ = 0;  // bytes written since Begin
};

// The text of an arrival's records is written out whenever this much has
// gathered.
constexpr std::size_t kFlushBytes = 1 << 20;

// The outputs beside the CSV and the capture, each made when its options ask
// for it and plugged into the road (or the alarms) where it takes what it
// sends or writes. A new one is a line here.
using LiveOutputMaker = std::unique_ptr<LiveOutput> (*)(const ListenSettings&, ListenRoads&);
constexpr LiveOutputMaker kLiveOutputs[] = {
    ListenInfluxOutput,   // --influx-url
    ListenSidsOutput,     // --sids-url
    ListenAlarmLog,       // --alarm-log
    ListenAlarmCommands,  // --on-alarm
};

// The run: the link's road with the outputs the options ask for, and the
// stops. As an output of its own it counts what reached the road and hands
// the text made so far on, a block or an arrival at a time.
class Listener final : public RecordOutput, public ArrivalOutput {
 public:
  Listener(const ListenSettings& settings, CsvSink& sink)
      : settings_(settings),
        sink_(sink),
        peer_(settings.host + ":" + std::to_string(settings.port)),
        // Each record is written as soon as it is decoded, so the store only
        // needs room for one arrival's worth at a time; it rolls over beyond.
        session_(DefaultClock(), StreamingSessionOptions(settings.definition)),
        road_(link_, session_),
        csv_lines_(pending_, settings.decimal_separator, settings.iso_times ? AppendIsoTimes : nullptr) {}

  ListenOutcome Run() {
    link_.setRemoteHost(QString::fromStdString(settings_.host));
    link_.setRemotePort(settings_.port);
    link_.setConnectTimeoutSeconds(settings_.connect_timeout_seconds);
    link_.setReconnectSeconds(settings_.reconnect_seconds);
    QObject::connect(&link_, &KissTcpLink::stateChanged, &link_, [this](LinkState state) { OnState(state); });
    if (settings_.kiss_out) capture_.emplace(CaptureWriter::ToFile(*settings_.kiss_out));
    if (capture_) road_.Plug(static_cast<ArrivalOutput&>(*this));
    if (settings_.write_csv) road_.Plug(csv_lines_);
    if (settings_.limits) {
      alarms_.emplace(*settings_.limits, settings_.alarm_persistence, &session_.definition());
      road_.Plug(*alarms_);
    }
    ListenRoads roads{road_, alarms_ ? &*alarms_ : nullptr};
    for (const LiveOutputMaker make : kLiveOutputs) {
      if (std::unique_ptr<LiveOutput> output = make(settings_, roads)) outputs_.push_back(std::move(output));
    }
    // An output that cannot even begin (a log that cannot be opened) stops
    // the run before it connects.
    for (const std::unique_ptr<LiveOutput>& output : outputs_) {
      if (output->problem().empty()) continue;
      PrintError(output->problem());
      if (capture_) capture_->Close();
      outcome_.exit_code = kExitInputError;
      return outcome_;
    }
    road_.Plug(static_cast<RecordOutput&>(*this));
    if (settings_.count) road_.records().SetRecordLimit(*settings_.count);

    std::unique_ptr<QSocketNotifier> signal_notifier;
    if (signals_.read_fd() >= 0) {
      signal_notifier = std::make_unique<QSocketNotifier>(signals_.read_fd(), QSocketNotifier::Read);
      QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [this] {
        signals_.Drain();
        const int signal_number = StopSignals::Caught();
        if (signal_number == 0 || stopped_) return;
        NoteStopping(signal_number);
        Stop(kExitOk, "");
      });
    }

    idle_.setSingleShot(true);
    if (settings_.idle_seconds) {
      const double ms = std::ceil(*settings_.idle_seconds * 1000.0);
      idle_.setInterval(static_cast<int>(std::clamp(ms, 1.0, double(INT_MAX))));
      QObject::connect(&idle_, &QTimer::timeout, [this] { OnIdle(); });
      idle_.start();
    }

    link_.connectToServer();
    if (!stopped_) loop_.exec();

    QObject::disconnect(&link_, nullptr, nullptr, nullptr);
    link_.close();
    idle_.stop();
    if (capture_) capture_->Close();
    // What still waits for a server: at a normal stop it is sent on as long
    // as the server makes progress; after a signal it goes to the unsent file
    // at once. Alarm commands still running or waiting run to their end
    // whatever the stop.
    for (const std::unique_ptr<LiveOutput>& output : outputs_) {
      const bool wait = StopSignals::Caught() == 0;
      if (output->Finish(wait) != kExitOk && outcome_.exit_code == kExitOk)
        outcome_.exit_code = kExitInputError;
    }
    // The counts are those of the records that reached the file.
    if (connected_ && settings_.write_csv) {
      PrintNote(std::to_string(csv_records_) + (csv_records_ == 1 ? " record" : " records") + " from " +
                std::to_string(csv_blocks_) + (csv_blocks_ == 1 ? " block" : " blocks") + " written to " +
                sink_.name());
    }
    // An output that stopped on the way makes the run a failure, though the
    // others went on.
    if ((csv_failed_ || capture_failed_) && outcome_.exit_code == kExitOk)
      outcome_.exit_code = kExitInputError;
    return outcome_;
  }

  // What still runs when one output stops: "the link and the CSV go on".
  std::string OthersGoOn(bool csv, bool capture) const {
    std::vector<std::string> others;
    if (csv && settings_.write_csv && !csv_failed_) others.push_back("the CSV");
    if (capture && capture_ && !capture_failed_) others.push_back("the capture");
    for (const std::unique_ptr<LiveOutput>& output : outputs_) others.push_back(output->name() + " output");
    std::string text = "the link";
    for (std::size_t i = 0; i < others.size(); ++i)
      text += (i + 1 == others.size() ? " and " : ", ") + others[i];
    return text + (others.empty() ? " goes on" : " go on");
  }

 private:
  bool Reconnecting() const { return settings_.reconnect_seconds > 0; }

  void OnState(LinkState state) {
    const std::string text = LinkStateText(state).text.toStdString();
    if (Reconnecting() && (state == LinkState::kError || state == LinkState::kPeerClosing)) {
      QTimer::singleShot(0, &link_, [this, text] {
        const std::string reason = link_.lastError().toStdString();
        PrintNote("link " + peer_ + ": " + text + (reason.empty() ? "" : " (" + reason + ")") +
                  "; reconnecting in " + std::to_string(settings_.reconnect_seconds) + " s");
      });
      return;
    }
    if (state == LinkState::kError) {
      // The reason comes with the socket's error signal, which may follow the
      // state change; read it once both have been handled.
      QTimer::singleShot(0, &link_, [this] {
        const std::string reason = link_.lastError().toStdString();
        PrintError("link " + peer_ + ": Error" + (reason.empty() ? "" : " (" + reason + ")"));
        Stop(kExitInputError, "");
      });
      return;
    }
    PrintNote("link " + peer_ + ": " + text);
    if (state == LinkState::kConnected && !connected_) {
      connected_ = true;
      std::string header;
      if (settings_.iso_times) AppendIsoTimesHeader(header);
      AppendCsvHeader(header, session_.definition());
      std::string error;
      if (settings_.write_csv && !sink_.Begin(header, &error)) CsvFailed(error);
    } else if (state == LinkState::kPeerClosing) {
      // Whatever the server sent before it closed is handled first.
      QTimer::singleShot(0, &link_, [this] { Stop(kExitOk, "the server closed the connection"); });
    }
  }

  void TakeArrival(const RawArrival& arrival) override {
    if (!capture_ || capture_failed_) return;
    if (!capture_->Write(arrival)) {
      // The capture holds every frame up to this arrival; the rest of the
      // pass still reaches the other outputs.
      capture_failed_ = true;
      PrintError("--kiss-out: " + capture_->error() + "; the capture stops, " + OthersGoOn(true, false));
    }
  }

  // The CSV cannot be written any more: the other outputs go on, and without
  // any the run ends.
  void CsvFailed(const std::string& error) {
    csv_failed_ = true;
    const bool others = (capture_ && !capture_failed_) || !outputs_.empty();
    PrintError(error + (others ? "; the CSV stops, " + OthersGoOn(false, true) : ""));
    if (!others) Stop(kExitInputError, "");
  }

  void TakeRecord(const TelemetryRecord&) override {
    ++outcome_.records;
    ++records_unflushed_;
  }

  void BlockDone(const IngestResult&) override {
    ++outcome_.blocks;
    ++blocks_unflushed_;
    // A link that has fallen behind hands over thousands of blocks at once:
    // their text goes out in pieces, never all held at once.
    if (pending_.size() >= kFlushBytes) FlushOutputs();
  }

  void ArrivalDone(const ArrivalResult&) override {
    if (settings_.idle_seconds) idle_.start();
    FlushOutputs();
    if (settings_.count && outcome_.records >= *settings_.count) Stop(kExitOk, "");
  }

  // Hands the text made so far to the CSV.
  void FlushOutputs() {
    std::string error;
    if (settings_.write_csv && !csv_failed_) {
      if (sink_.Write(pending_, &error)) {
        csv_records_ += records_unflushed_;
        csv_blocks_ += blocks_unflushed_;
      } else {
        CsvFailed(error);
      }
    }
    pending_.clear();
    records_unflushed_ = blocks_unflushed_ = 0;
  }

  void OnIdle() {
    const std::string seconds = QString::number(*settings_.idle_seconds).toStdString();
    if (connected_ || Reconnecting()) {
      Stop(kExitOk, "no block for " + seconds + " s: stopping");
    } else {
      PrintError("no connection to " + peer_ + " within " + seconds + " s");
      Stop(kExitInputError, "");
    }
  }

  // The first stop decides the exit status.
  void Stop(int exit_code, const std::string& note) {
    if (stopped_) return;
    stopped_ = true;
    road_.Halt();
    outcome_.exit_code = exit_code;
    if (!note.empty()) PrintNote(note);
    loop_.quit();
  }

  const ListenSettings& settings_;
  CsvSink& sink_;
  const std::string peer_;
  TelemetrySession session_;
  KissTcpLink link_;
  LiveRoad road_;
  StopSignals signals_;
  QTimer idle_;
  std::optional<CaptureWriter> capture_;
  QEventLoop loop_;
  std::string pending_;
  CsvLines csv_lines_;
  // Plugged into road_ (and alarms_), and gone before them.
  std::optional<AlarmRoad> alarms_;
  std::vector<std::unique_ptr<LiveOutput>> outputs_;
  bool connected_ = false;
  bool stopped_ = false;
  bool csv_failed_ = false;
  bool capture_failed_ = false;
  std::uint64_t csv_records_ = 0;  // records and blocks whose lines reached the CSV
  std::uint64_t csv_blocks_ = 0;
  std::uint64_t records_unflushed_ = 0;  // records and blocks of the text not yet handed on
  std::uint64_t blocks_unflushed_ = 0;
  ListenOutcome outcome_;
};

}  // namespace

ListenOutcome RunListen(const ListenSettings& settings) {
  const std::unique_ptr<QCoreApplication> app = MakeCoreApplication();
  // Two outputs in one file would ruin both.
  if (settings.write_csv && settings.kiss_out && SameFile(settings.csv, *settings.kiss_out)) {
    PrintError("--kiss-out " + *settings.kiss_out + " and --csv " + settings.csv +
               " name the same file; choose another name for one of them");
    return {kExitUsage, 0, 0};
  }
  // The alarm log beside another output would ruin both.
  if (settings.alarm_log) {
    for (const auto& [other, option] : {std::pair{settings.write_csv ? settings.csv : std::string(), "--csv"},
                                        std::pair{settings.kiss_out.value_or(""), "--kiss-out"}}) {
      if (other.empty() || !SameFile(*settings.alarm_log, other)) continue;
      PrintError("--alarm-log " + *settings.alarm_log + " and " + option + " " + other +
                 " name the same file; choose another name for one of them");
      return {kExitUsage, 0, 0};
    }
  }
  CsvSink sink(settings.csv);
  std::string error;
  if (settings.write_csv && !sink.Open(&error)) {
    PrintError(error);
    return {kExitInputError, 0, 0};
  }
  Listener listener(settings, sink);
  return listener.Run();
}

}  // namespace quorvel::tlm
