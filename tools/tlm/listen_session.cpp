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

#include "decode/csv_format.h"
#include "decode/line_protocol.h"
#include "decode/session.h"
#include "input/capture_writer.h"
#include "input/kiss_tcp_link.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/influx_output.h"
#include "tools/tlm/iso_times.h"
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
    return Write(header, error);
  }

  // Writes all of text; with nothing buffered in between, it is on its way to
  // the file (or the reader of standard output) when this returns.
  bool Write(std::string_view text, std::string* error) {
    while (!text.empty()) {
      const ssize_t n = write(fd_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(error);
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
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
};

// Ctrl-C and SIGTERM end the recording through the event loop, so the CSV is
// closed after its last whole record. The handler only writes the signal's
// number into a pipe; a second signal of the same kind ends the program at
// once, as the handler is then back to the default.
class StopSignals {
 public:
  StopSignals() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    write_fd_ = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = &StopSignals::OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
    installed_ = true;
  }
  ~StopSignals() {
    if (!installed_) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    write_fd_ = -1;
    close(fds_[0]);
    close(fds_[1]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int read_fd() const { return installed_ ? fds_[0] : -1; }
  // The signal that arrived, 0 if none.
  int Take() const {
    unsigned char c = 0;
    return read(fds_[0], &c, 1) == 1 ? c : 0;
  }

 private:
  static void OnSignal(int signal_number) {
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(signal_number);
    if (write_fd_ >= 0) (void)!write(write_fd_, &c, 1);
    errno = saved;
  }

  static inline volatile sig_atomic_t write_fd_ = -1;
  int fds_[2] = {-1, -1};
  bool installed_ = false;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

class Listener {
 public:
  Listener(const ListenSettings& settings, CsvSink& sink)
      : settings_(settings),
        sink_(sink),
        peer_(settings.host + ":" + std::to_string(settings.port)),
        // Each record is written as soon as it is decoded, so the store only
        // needs room for one arrival's worth at a time; it rolls over beyond.
        session_(DefaultClock(), StreamingSessionOptions()),
        points_(settings.station) {
    if (settings.influx_url) influx_.emplace(*settings.influx_url, InfluxOutput::Patience::kListen);
  }

  ListenOutcome Run() {
    link_.setRemoteHost(QString::fromStdString(settings_.host));
    link_.setRemotePort(settings_.port);
    link_.setConnectTimeoutSeconds(settings_.connect_timeout_seconds);
    link_.setReconnectSeconds(settings_.reconnect_seconds);
    QObject::connect(&link_, &KissTcpLink::stateChanged, &link_, [this](int state) { OnState(state); });
    if (settings_.kiss_out) {
      capture_.emplace(CaptureWriter::ToFile(*settings_.kiss_out));
      QObject::connect(&link_, &KissTcpLink::framesArrived, &link_,
                       [this](const RawArrival& arrival) { OnFrames(arrival); });
    }
    QObject::connect(&link_, &KissTcpLink::blocksArrived, &link_,
                     [this](const BlockList& blocks) { OnBlocks(blocks); });

    std::unique_ptr<QSocketNotifier> signal_notifier;
    if (signals_.read_fd() >= 0) {
      signal_notifier = std::make_unique<QSocketNotifier>(signals_.read_fd(), QSocketNotifier::Read);
      QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, [this] {
        const int signal_number = signals_.Take();
        if (signal_number == 0) return;
        Stop(kExitOk, std::string(signal_number == SIGINT ? "interrupted" : "terminated") + ": stopping");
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
    // Points still waiting get a last chance, then go to the unsent file.
    if (influx_ && influx_->Finish() != kExitOk && outcome_.exit_code == kExitOk) outcome_.exit_code = kExitInputError;
    if (connected_ && settings_.write_csv) {
      PrintNote(std::to_string(outcome_.records) + (outcome_.records == 1 ? " record" : " records") +
                " from " + std::to_string(outcome_.blocks) + (outcome_.blocks == 1 ? " block" : " blocks") +
                " written to " + sink_.name());
    }
    return outcome_;
  }

 private:
  bool Reconnecting() const { return settings_.reconnect_seconds > 0; }

  void OnState(int state) {
    const std::string text = LinkStateText(state).text.toStdString();
    if (Reconnecting() && (state == kLinkError || state == kLinkPeerClosing)) {
      QTimer::singleShot(0, &link_, [this, text] {
        const std::string reason = link_.lastError().toStdString();
        PrintNote("link " + peer_ + ": " + text + (reason.empty() ? "" : " (" + reason + ")") +
                  "; reconnecting in " + std::to_string(settings_.reconnect_seconds) + " s");
      });
      return;
    }
    if (state == kLinkError) {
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
    if (state == kLinkConnected && !connected_) {
      connected_ = true;
      std::string header;
      if (settings_.iso_times) AppendIsoTimesHeader(header);
      AppendCsvHeader(header);
      std::string error;
      if (settings_.write_csv && !sink_.Begin(header, &error)) {
        PrintError(error);
        Stop(kExitInputError, "");
      }
    } else if (state == kLinkPeerClosing) {
      // Whatever the server sent before it closed is handled first.
      QTimer::singleShot(0, &link_, [this] { Stop(kExitOk, "the server closed the connection"); });
    }
  }

  void OnFrames(const RawArrival& arrival) {
    if (stopped_ || capture_->failed()) return;
    std::vector<CaptureWriter::Frame> frames;
    frames.reserve(arrival.frames.size());
    for (const RawFrame& f : arrival.frames) frames.push_back({f.command, arrival.data(f)});
    if (!capture_->Write(arrival.receive_ms, frames)) {
      PrintError("--kiss-out: " + capture_->error());
      Stop(kExitInputError, "");
    }
  }

  void OnBlocks(const BlockList& blocks) {
    if (stopped_) return;
    if (settings_.idle_seconds) idle_.start();
    pending_.clear();
    to_send_.clear();
    bool enough = false;
    const std::uint64_t receive_ms = link_.lastArrivalMillis();
    for (const Bytes& block : blocks) {
      const IngestResult r = session_.ingest(block, receive_ms);
      ++outcome_.blocks;
      const std::size_t count = session_.RecordCount();
      for (std::size_t n = count - r.records_added + 1; n <= count; ++n) {
        const TelemetryRecord& record = session_.store().record(n);
        if (settings_.write_csv) {
          if (settings_.iso_times) AppendIsoTimes(pending_, record);
          AppendCsvRecord(pending_, record, settings_.decimal_separator);
        }
        if (influx_) points_.Append(record, to_send_);
        ++outcome_.records;
        if (settings_.count && outcome_.records >= *settings_.count) {
          enough = true;
          break;
        }
      }
      if (enough) break;
    }
    if (influx_) influx_->Add(to_send_);
    std::string error;
    if (settings_.write_csv && !sink_.Write(pending_, &error)) {
      PrintError(error);
      Stop(kExitInputError, "");
      return;
    }
    if (enough) Stop(kExitOk, "");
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
    outcome_.exit_code = exit_code;
    if (!note.empty()) PrintNote(note);
    loop_.quit();
  }

  const ListenSettings& settings_;
  CsvSink& sink_;
  const std::string peer_;
  TelemetrySession session_;
  KissTcpLink link_;
  StopSignals signals_;
  QTimer idle_;
  std::optional<CaptureWriter> capture_;
  QEventLoop loop_;
  std::string pending_;
  LineProtocolWriter points_;
  std::optional<InfluxOutput> influx_;
  std::string to_send_;
  bool connected_ = false;
  bool stopped_ = false;
  ListenOutcome outcome_;
};

}  // namespace

ListenOutcome RunListen(const ListenSettings& settings) {
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "quorvel-tlm";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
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
