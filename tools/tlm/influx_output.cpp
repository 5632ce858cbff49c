#include "tools/tlm/influx_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

namespace {

// decode reads on while at most this many points wait.
constexpr std::size_t kMaxWaiting = 2 * InfluxSender::kBatchPoints;
constexpr std::chrono::seconds kDecodePatience{60};
// listen, when it stops: the time left for the last points to go.
constexpr std::chrono::seconds kListenDrain{5};

std::size_t CountLines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string Points(std::size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

}  // namespace

bool InfluxOutput::CheckUrl(const std::string& url, std::string* error) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
    *error = "--influx-url: \"" + url + "\" is not an http:// or https:// URL";
    return false;
  }
  return true;
}

InfluxOutput::InfluxOutput(const std::string& url, Patience patience) : patience_(patience) {
  InfluxSender::Options options;
  options.url = QUrl(QString::fromStdString(url));
  if (const char* token = std::getenv("QUORVEL_INFLUX_TOKEN")) options.token = QByteArray(token);
  sender_ = std::make_unique<InfluxSender>(options);
  QObject::connect(sender_.get(), &InfluxSender::refused, [](const QString& message) {
    PrintError(message.toStdString());
  });
  QObject::connect(sender_.get(), &InfluxSender::retrying, [this](const QString& reason, int) {
    if (said_retrying_) return;
    said_retrying_ = true;  // once per outage: the points wait, nothing more to tell
    PrintWarning("InfluxDB not reachable (" + reason.toStdString() + "): points wait and are sent again");
  });
  QObject::connect(sender_.get(), &InfluxSender::progressed, [this] { said_retrying_ = false; });
}

InfluxOutput::~InfluxOutput() {
  if (unsent_file_ != nullptr) std::fclose(unsent_file_);
}

void InfluxOutput::Add(std::string_view points) {
  if (points.empty()) return;
  if (unsent_file_ != nullptr) {
    if (std::fwrite(points.data(), 1, points.size(), unsent_file_) != points.size()) write_failed_ = true;
    unsent_points_ += CountLines(points);
    return;
  }
  sender_->Add(points);
}

bool InfluxOutput::ShouldGiveUp(std::chrono::seconds without_progress) const {
  if (sender_->refusedByConfiguration()) return true;
  return std::chrono::steady_clock::now() - sender_->lastProgress() > without_progress;
}

void InfluxOutput::Pace() {
  if (unsent_file_ != nullptr) return;
  QCoreApplication::processEvents();
  while (sender_->waitingCount() >= kMaxWaiting) {
    if (ShouldGiveUp(kDecodePatience)) {
      GiveUp("");
      return;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
}

void InfluxOutput::GiveUp(const std::string& why) {
  if (unsent_file_ != nullptr) return;
  sender_->Stop();
  const std::string waiting = sender_->Unsent();
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[64];
  std::strftime(name, sizeof name, "quorvel-unsent-%Y%m%d-%H%M%S.lp", &utc);
  unsent_path_ = name;
  // Appended to, never replaced: two runs within one second keep both.
  unsent_file_ = std::fopen(unsent_path_.c_str(), "ab");
  if (unsent_file_ == nullptr) {
    PrintError("cannot write " + unsent_path_ + ": " + std::strerror(errno) + "; " +
               Points(CountLines(waiting)) + " not sent are lost");
    write_failed_ = true;
    return;
  }
  if (!why.empty()) PrintNote(why);
  Add(waiting);
}

int InfluxOutput::Finish() {
  if (unsent_file_ == nullptr && !write_failed_) {
    sender_->SendNow();
    const auto started = std::chrono::steady_clock::now();
    while (sender_->waitingCount() > 0) {
      if (patience_ == Patience::kDecode ? ShouldGiveUp(kDecodePatience)
                                         : (sender_->refusedByConfiguration() ||
                                            std::chrono::steady_clock::now() - started > kListenDrain)) {
        break;
      }
      sender_->Flush();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (sender_->waitingCount() > 0) GiveUp("");
  }
  if (unsent_file_ != nullptr) {
    if (std::fclose(unsent_file_) != 0) write_failed_ = true;
    unsent_file_ = nullptr;
    if (write_failed_) {
      PrintError("cannot write all of " + unsent_path_ + ": " + std::strerror(errno));
    } else {
      PrintError(Points(unsent_points_) + " not accepted by InfluxDB written to " + unsent_path_);
    }
    return kExitInputError;
  }
  if (write_failed_) return kExitInputError;
  PrintNote(Points(sender_->acceptedCount()) + " sent to InfluxDB");
  return kExitOk;
}

}  // namespace quorvel::tlm
