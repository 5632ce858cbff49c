#include "output/influx_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "output/http_exchange.h"

#include "input/unsent_files.h"

namespace quorvel {

QUrl InfluxWriteUrl(const QUrl& url) {
  QUrl out = url;
  QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("precision"))) {
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("s"));
    out.setQuery(query);
  }
  return out;
}

QUrl InfluxWriteUrl(const QUrl& url, TimestampPrecision precision) {
  QUrlQuery query(url);
  const QStringList given = query.allQueryItemValues(QStringLiteral("precision"), QUrl::FullyDecoded);
  if (given.size() == 1 && ParseTimestampPrecision(given.front().toStdString()) == precision) return url;
  query.removeAllQueryItems(QStringLiteral("precision"));
  static const char* const kNames[] = {"s", "ms", "us", "ns"};
  query.addQueryItem(QStringLiteral("precision"), QString::fromLatin1(kNames[static_cast<int>(precision)]));
  QUrl out = url;
  out.setQuery(query);
  return out;
}

bool InfluxUrlPrecision(const QUrl& url, TimestampPrecision& precision, std::string& error) {
  precision = TimestampPrecision::kSeconds;
  const QStringList given = QUrlQuery(url).allQueryItemValues(QStringLiteral("precision"), QUrl::FullyDecoded);
  for (const QString& value : given) {
    const std::optional<TimestampPrecision> p = ParseTimestampPrecision(value.toStdString());
    if (!p || (given.size() > 1 && value != given.front())) {
      error = "the URL's precision=" + value.toStdString() +
              " is not one this program writes: use precision=s, ms, us or ns (InfluxDB 1.x: u, n), or none for s";
      return false;
    }
    precision = *p;
  }
  return true;
}

QByteArray InfluxTokenFromEnvironment() {
  const char* token = std::getenv("QUORVEL_INFLUX_TOKEN");
  return token != nullptr ? QByteArray(token) : QByteArray();
}

bool InfluxTokenIsClean(const QByteArray& token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

InfluxSender::InfluxSender(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      write_url_(InfluxWriteUrl(options_.url)),
      queue_(SpillQueue::Options{.folder = options_.unsent_folder,
                                 .name_prefix = std::string(kInfluxUnsentPrefix),
                                 .name_suffix = std::string(kInfluxUnsentSuffix),
                                 .memory_limit = options_.memory_limit}),
      last_progress_(std::chrono::steady_clock::now()) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    waiting_to_retry_ = false;
    SendBatch();
  });
}

InfluxSender::~InfluxSender() { Stop(); }

void InfluxSender::Add(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::size_t n = end == std::string_view::npos ? lines.size() : end + 1;
    queue_.Push(lines.substr(0, n));
    lines.remove_prefix(n);
  }
  Schedule();
}

void InfluxSender::Schedule() {
  if (stopped_ || holding_ || exchange_ != nullptr || waiting_to_retry_ || queue_.empty()) return;
  if (queue_.size() >= options_.batch_points || queue_.memory_bytes() >= options_.batch_bytes) {
    timer_.stop();
    SendBatch();
  } else if (!timer_.isActive()) {
    timer_.start(options_.batch_millis);
  }
}

void InfluxSender::Flush() {
  if (stopped_ || exchange_ != nullptr || waiting_to_retry_ || queue_.empty()) return;
  timer_.stop();
  SendBatch();
}

void InfluxSender::SendNow() {
  if (stopped_ || exchange_ != nullptr || queue_.empty()) return;
  waiting_to_retry_ = false;
  timer_.stop();
  SendBatch();
}

bool InfluxSender::sending() const { return exchange_ != nullptr && !settled_; }

void InfluxSender::Hold() { holding_ = true; }

void InfluxSender::SendBatch() {
  if (stopped_ || holding_ || exchange_ != nullptr || queue_.empty()) return;
  body_.clear();
  in_flight_ = queue_.Front(options_.batch_points, options_.batch_bytes, body_);
  if (in_flight_ == 0) {
    // The unsent file cannot be read back: said like a server that is away,
    // and tried again at the longest pause.
    emit retrying(QString::fromStdString(queue_.error()), options_.longest_pause_millis);
    Retry(options_.longest_pause_millis);
    return;
  }
  const QByteArray body(body_.data(), static_cast<qsizetype>(body_.size()));
  body_.clear();
  HttpRequest request{
      .url = write_url_, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = body};
  if (!options_.token.isEmpty()) request.headers.append({"Authorization", "Token " + options_.token});
  settled_ = false;
  const HttpExchange::Limits limits{.silence_ms = options_.timeout_millis, .total_ms = options_.total_millis};
  exchange_ = new HttpExchange(std::move(request), limits, &network_);
  connect(exchange_, &HttpExchange::statusArrived, this, [this](int status) { OnStatus(status); });
  connect(exchange_, &HttpExchange::done, this, [this] { OnDone(); });
}

void InfluxSender::Accept() {
  settled_ = true;
  queue_.Pop(in_flight_);
  accepted_ += in_flight_;
  in_flight_ = 0;
  pause_ms_ = 0;
  refused_now_ = false;
  last_progress_ = std::chrono::steady_clock::now();
  emit progressed();
}

void InfluxSender::OnStatus(int status) {
  // Accepted as soon as the server says so: the rest of its answer changes
  // nothing, and may never end.
  if (status >= 200 && status < 300) Accept();
}

void InfluxSender::OnDone() {
  HttpExchange* exchange = exchange_;
  exchange_ = nullptr;
  // Deleted on the next turn of events, whoever runs them: deleteLater()
  // waits for an event loop's exec(), which decode never runs.
  QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  const int status = exchange->status();
  if (!std::exchange(settled_, false) && status >= 200 && status < 300) {
    Accept();
    settled_ = false;
  }
  if (status >= 200 && status < 300) {
    // A full batch goes at once; a partial one waits for the batch time.
    Schedule();
    return;
  }
  in_flight_ = 0;
  if (status >= 400 && status < 500 && status != 429) {
    refused_now_ = true;
    if (!told_refused_) {
      told_refused_ = true;
      // InfluxDB says why in a short JSON body: {"error":"database not found: \"x\""}.
      QString why = QString::fromUtf8(exchange->body().left(300)).simplified();
      why.remove(QChar('\x1b'));
      emit refused(QStringLiteral("InfluxDB refused the points (HTTP %1%2); check the URL, database and token")
                       .arg(status)
                       .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    Retry(options_.longest_pause_millis);
    return;
  }
  const QString reason = status != 0 ? QStringLiteral("HTTP %1").arg(status) : exchange->failure();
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
  if (exchange_ != nullptr) {
    HttpExchange* exchange = exchange_;
    exchange_ = nullptr;
    if (!settled_) in_flight_ = 0;
    settled_ = false;
    exchange->disconnect(this);
    exchange->abort();
    QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  }
}

SpillQueue::Saved InfluxSender::SaveUnsent() {
  Stop();
  SpillQueue::Saved saved = queue_.Save();
  // Afresh: the next point is sent at once, a refusal is said again.
  stopped_ = false;
  holding_ = false;
  waiting_to_retry_ = false;
  pause_ms_ = 0;
  told_refused_ = false;
  refused_now_ = false;
  last_progress_ = std::chrono::steady_clock::now();
  return saved;
}

}  // namespace quorvel
