#include "tools/tlm/influx_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

// decode, and both at the end: the time without a batch accepted before the
// server is given up.
constexpr std::chrono::seconds kPatience{60};
// How often a wait for the server is told about.
constexpr std::chrono::seconds kReportEvery{5};
// decode reads on while the points waiting leave this much of their memory
// free, room for a block's points, so that it never spills them to disk
// while the server takes them.
constexpr std::size_t kPaceMargin = 256 * 1024;

// After a stop signal, how long the batch on its way may wait for its answer.
constexpr std::chrono::milliseconds kAnswerGrace{2000};

std::string Points(std::size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

// The URL as it may be shown in a message: "URL" instead when it holds a
// password (in its user part, or InfluxDB 1.x's p= in its query).
std::string ShownUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url));
  const QUrlQuery query(parsed);
  if (!parsed.password().isEmpty() || query.hasQueryItem(QStringLiteral("p")) ||
      query.hasQueryItem(QStringLiteral("password")) || query.hasQueryItem(QStringLiteral("token"))) {
    return "URL";
  }
  return ShellWord(url);
}

}  // namespace

bool CheckStationName(const std::string& station) {
  const std::optional<std::string> why = StationNameProblem(station);
  if (!why) return true;
  std::string shown = station;  // control characters never reach the terminal
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  PrintError("--station: InfluxDB points cannot carry \"" + shown + "\" as the station's name (" + *why + ")");
  return false;
}

bool InfluxOutput::CheckSettings(const std::string& url, TimestampPrecision& precision, std::string* error) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
    *error = "--influx-url: \"" + url + "\" is not an http:// or https:// URL";
    return false;
  }
  std::string why;
  if (!InfluxUrlPrecision(parsed, precision, why)) {
    *error = "--influx-url: " + why;
    return false;
  }
  if (!InfluxTokenIsClean(InfluxTokenFromEnvironment())) {
    // Never printed: a token is a secret, and this one would break the request.
    *error = "QUORVEL_INFLUX_TOKEN holds a control character (a line end?); set it to the token alone";
    return false;
  }
  return true;
}

InfluxOutput::InfluxOutput(const std::string& given_url, const std::string& url)
    : given_url_(given_url), last_report_(std::chrono::steady_clock::now()) {
  InfluxSender::Options options;
  options.url = QUrl(QString::fromStdString(url.empty() ? given_url : url));
  options.token = InfluxTokenFromEnvironment();
  sender_ = std::make_unique<InfluxSender>(options);
  QObject::connect(sender_.get(), &InfluxSender::refused, [](const QString& message) {
    PrintError(message.toStdString());
  });
  QObject::connect(sender_.get(), &InfluxSender::retrying, [this](const QString& reason, int) {
    if (said_retrying_) return;
    said_retrying_ = true;  // once per outage: the points wait, nothing more to tell
    // A server that fails every other request is said once a minute at most.
    warnings_.Say("InfluxDB not reachable (" + reason.toStdString() + "): points wait and are sent again");
  });
  QObject::connect(sender_.get(), &InfluxSender::progressed, [this] { said_retrying_ = false; });
}

InfluxOutput::~InfluxOutput() {
  // A command that ends early (an input that cannot be read) loses no point.
  if (finished_status_ < 0 && sender_->waitingCount() > 0) Finish(Wait::kNot);
}

void InfluxOutput::Add(std::string_view points) {
  if (points.empty() || finished_status_ >= 0) return;
  sender_->Add(points);
  NoteSpilling();
}

void InfluxOutput::NoteSpilling() {
  const SpillQueue& queue = sender_->queue();
  // A disk that refuses the file: the points stay in memory, said once per
  // kind of trouble.
  if (!queue.error().empty() && queue.error() != said_disk_error_) {
    said_disk_error_ = queue.error();
    PrintWarning("InfluxDB: " + said_disk_error_ + "; the points waiting stay in memory");
  }
  if (!queue.spilled() || given_up_) {
    said_spilling_ = false;
    return;
  }
  if (said_spilling_) return;
  said_spilling_ = true;
  PrintNote("InfluxDB: more than " + std::to_string(queue.memory_limit() >> 20) + " MB of points wait; they wait on in " +
            queue.path() + " and are sent from there");
}

bool InfluxOutput::ShouldGiveUp() const {
  if (sender_->refusedByConfiguration()) return true;
  return std::chrono::steady_clock::now() - sender_->lastProgress() > kPatience;
}

void InfluxOutput::ReportWaiting() {
  const auto now = std::chrono::steady_clock::now();
  const auto stalled = std::chrono::duration_cast<std::chrono::seconds>(now - sender_->lastProgress());
  if (stalled < kReportEvery || now - last_report_ < kReportEvery) return;
  last_report_ = now;
  PrintNote("InfluxDB: " + Points(sender_->waitingCount()) + " waiting, none accepted for " +
            std::to_string(stalled.count()) + " s (giving up after " + std::to_string(kPatience.count()) + " s)");
}

void InfluxOutput::Pace(OnStop on_stop) {
  if (given_up_ || held_ || finished_status_ >= 0) return;
  QCoreApplication::processEvents();
  const SpillQueue& queue = sender_->queue();
  while (queue.spilled() || queue.memory_bytes() + kPaceMargin >= queue.memory_limit()) {
    if (on_stop == OnStop::kReturn && StopSignals::Caught() != 0) return;
    ThrowIfStopped();
    if (ShouldGiveUp()) {
      GiveUp();
      return;
    }
    ReportWaiting();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
}

void InfluxOutput::GiveUp() {
  if (given_up_) return;
  given_up_ = true;
  sender_->Stop();
  // The rest is only kept, on disk.
  sender_->KeepOnDisk();
}

void InfluxOutput::HoldBack() {
  if (held_) return;
  held_ = true;
  sender_->Hold();
  const auto until = std::chrono::steady_clock::now() + kAnswerGrace;
  while (sender_->sending() && !StopSignals::Repeated() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  sender_->Stop();
}

int InfluxOutput::Finish(Wait wait) {
  if (finished_status_ >= 0) return finished_status_;
  if (wait == Wait::kForTheServer && !given_up_ && StopSignals::Caught() == 0) {
    sender_->SendNow();
    const auto started = std::chrono::steady_clock::now();
    bool said = false;
    // The minute without progress counts from the end of the work at the
    // earliest: a long outage during a pass still gets its minute here.
    const auto stalled = [&] {
      return sender_->refusedByConfiguration() ||
             std::chrono::steady_clock::now() - std::max(sender_->lastProgress(), started) > kPatience;
    };
    while (sender_->waitingCount() > 0 && StopSignals::Caught() == 0 && !stalled()) {
      if (!said && std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) {
        said = true;
        PrintNote("waiting for InfluxDB to accept " + Points(sender_->waitingCount()) + " (until " +
                  std::to_string(kPatience.count()) + " s pass without progress; Ctrl-C writes them to a file at once)");
      }
      ReportWaiting();
      sender_->Flush();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
  }
  if (const int s = StopSignals::Caught(); s != 0) NoteStopping(s);
  HoldBack();
  warnings_.SayTheRest();
  const std::uint64_t accepted = sender_->acceptedCount();
  const SpillQueue::Saved saved = sender_->SaveUnsent();
  if (saved.lost > 0) {
    PrintError(saved.error + "; " + Points(saved.lost) + " not sent are lost");
  }
  if (!saved.path.empty()) {
    PrintError(Points(saved.lines) + " not accepted by InfluxDB written to " + saved.path +
               "; send them again with: quorvel-tlm submit " + ShellWord(saved.path) + " --influx-url " +
               ShownUrl(given_url_));
  } else if (saved.lost == 0) {
    PrintNote(Points(accepted) + " sent to InfluxDB");
  }
  finished_status_ = saved.path.empty() && saved.lost == 0 ? kExitOk : kExitInputError;
  return finished_status_;
}

}  // namespace quorvel::tlm
