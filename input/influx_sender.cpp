/*
 * Queues InfluxDB line-protocol points and posts them in batches over HTTP, with at most one
 * request in flight. Add splits text into newline-ended points, and Schedule either sends a full
 * batch at once or starts the batch timer. The same single-shot timer also ends retry pauses, and
 * waiting_to_retry_ tells the two uses apart. A 2xx reply erases the sent points from the front of
 * the queue and any other reply keeps them for a retry. Stop ends all sending, and Unsent with
 * WriteUnsentFile saves what is left.
 */
#include "input/influx_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace quorvel {

// precision=s is added only when the URL names no precision, so a precision the user gave is kept.
QUrl InfluxWriteUrl(const QUrl& url) {
  QUrl out = url;
  QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("precision"))) {
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("s"));
    out.setQuery(query);
  }
  return out;
}

InfluxSender::InfluxSender(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      write_url_(InfluxWriteUrl(options_.url)),
      last_progress_(std::chrono::steady_clock::now()) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Cleared before sending, because the timer that ends a retry pause is the same one that ends
    // a batch wait.
    waiting_to_retry_ = false;
    SendBatch();
  });
  connect(&network_, &QNetworkAccessManager::finished, this, [this](QNetworkReply* r) { OnFinished(r); });
}

InfluxSender::~InfluxSender() { Stop(); }

void InfluxSender::Add(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    // Each point keeps its own newline, and a last piece without one gets one, so "a\nb" becomes
    // "a\n" and "b\n" and joined points never run together.
    const std::size_t n = end == std::string_view::npos ? lines.size() : end + 1;
    points_.emplace_back(lines.substr(0, n));
    if (points_.back().back() != '\n') points_.back() += '\n';
    lines.remove_prefix(n);
  }
  Schedule();
}

void InfluxSender::Schedule() {
  if (stopped_ || reply_ != nullptr || waiting_to_retry_ || points_.empty()) return;
  if (points_.size() >= options_.batch_points) {
    timer_.stop();
    SendBatch();
  } else if (!timer_.isActive()) {
    timer_.start(options_.batch_millis);
  }
}

void InfluxSender::Flush() {
  if (stopped_ || reply_ != nullptr || waiting_to_retry_ || points_.empty()) return;
  timer_.stop();
  SendBatch();
}

// Unlike Flush, this cuts a retry pause short.
void InfluxSender::SendNow() {
  if (stopped_ || reply_ != nullptr || points_.empty()) return;
  waiting_to_retry_ = false;
  timer_.stop();
  SendBatch();
}

void InfluxSender::SendBatch() {
  if (stopped_ || reply_ != nullptr || points_.empty()) return;
  // Only the first in_flight_ points go: with 12 queued and batch_points 5, the body holds 5, and
  // only those 5 are erased on success. Points added meanwhile go to the back, so these indices
  // stay valid.
  in_flight_ = std::min(points_.size(), options_.batch_points);
  std::size_t size = 0;
  for (std::size_t i = 0; i < in_flight_; ++i) size += points_[i].size();
  QByteArray body;
  body.reserve(static_cast<qsizetype>(size));
  for (std::size_t i = 0; i < in_flight_; ++i) body.append(points_[i].data(), static_cast<qsizetype>(points_[i].size()));
  QNetworkRequest request(write_url_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
  if (!options_.token.isEmpty()) request.setRawHeader("Authorization", "Token " + options_.token);
  request.setTransferTimeout(60000);
  reply_ = network_.post(request, body);
}

void InfluxSender::OnFinished(QNetworkReply* reply) {
  reply->deleteLater();
  // Every reply is freed by deleteLater, even one that Stop has dropped.
  if (reply != reply_) return;  // dropped by Stop()
  reply_ = nullptr;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 200 && status < 300) {
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(in_flight_));
    accepted_ += in_flight_;
    in_flight_ = 0;
    pause_ms_ = 0;
    refused_now_ = false;
    last_progress_ = std::chrono::steady_clock::now();
    emit progressed();
    // A full batch goes at once; a partial one waits for the batch time.
    Schedule();
    return;
  }
  in_flight_ = 0;
  // A 429 counts as a passing failure. Other 4xx codes are reported once and retried only after
  // the longest pause.
  if (status >= 400 && status < 500 && status != 429) {
    refused_now_ = true;
    if (!told_refused_) {
      told_refused_ = true;
      // InfluxDB says why in a short JSON body: {"error":"database not found: \"x\""}.
      QString why = QString::fromUtf8(reply->readAll().left(300)).simplified();
      why.remove(QChar('\x1b'));
      emit refused(QStringLiteral("InfluxDB refused the points (HTTP %1%2); check the URL, database and token")
                       .arg(status)
                       .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    Retry(options_.longest_pause_millis);
    return;
  }
  const QString reason = status != 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
  // The pause doubles on each failure in a row: F, 2F, 4F and so on, where F is
  // first_pause_millis, up to longest_pause_millis. It is reset only by a success.
  pause_ms_ = pause_ms_ == 0 ? options_.first_pause_millis : std::min(pause_ms_ * 2, options_.longest_pause_millis);
  emit retrying(reason, pause_ms_);
  Retry(pause_ms_);
}

void InfluxSender::Retry(int pause_ms) {
  if (stopped_) return;
  waiting_to_retry_ = true;
  timer_.start(pause_ms);
}

void InfluxSender::Stop() {
  stopped_ = true;
  timer_.stop();
  if (reply_ != nullptr) {
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    in_flight_ = 0;
    // reply_ is cleared before abort, so the finished signal for this reply fails the match in
    // OnFinished and changes nothing.
    r->abort();
  }
}

std::string InfluxSender::Unsent() const {
  std::string out;
  for (const std::string& p : points_) out += p;
  return out;
}

std::string WriteUnsentFile(const std::string& folder, std::string_view points, std::string* error) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[64];
  std::strftime(name, sizeof name, "quorvel-unsent-%Y%m%d-%H%M%S.lp", &utc);
  const std::string path = (std::filesystem::path(folder) / name).string();
  // Appended to, never replaced: two stops within one second keep both.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(points.data(), static_cast<std::streamsize>(points.size()));
  out.close();
  // The check comes after close, so an error while flushing also counts; on failure the path
  // returned is empty and error holds the reason.
  if (!out) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return {};
  }
  return path;
}

}  // namespace quorvel
