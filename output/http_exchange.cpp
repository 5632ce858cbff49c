// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/http_exchange.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Below a second in milliseconds, else whole seconds rounded up: 999 gives "999 ms", 1500 gives "2
// s".
QString Seconds(int ms) {
  if (ms < 1000) return QString::number(ms) + QStringLiteral(" ms");
  return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

}  // namespace

HttpExchange::HttpExchange(HttpRequest request, Limits limits, QObject* parent)
    : QObject(parent), request_(std::move(request)), limits_(limits) {
  tls_ = request_.url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  // A client that is already a direct child of the parent is shared, so successive exchanges under
  // one parent can reuse its kept-alive connection.
  HttpClient* client =
      parent != nullptr ? parent->findChild<HttpClient*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  client_ = client != nullptr ? client : new HttpClient(parent != nullptr ? parent : this);
  silence_.setSingleShot(true);
  total_.setSingleShot(true);
  connect(&silence_, &QTimer::timeout, this, [this] { CutOff(Cut::kSilence); });
  connect(&total_, &QTimer::timeout, this, [this] { CutOff(Cut::kTotal); });
  // Both timers run from construction, so the wait before Start counts too.
  silence_.start(limits_.silence_ms);
  total_.start(limits_.total_ms);
  // Like a request of Qt's own: under way once the caller has connected to
  // the signals.
  QMetaObject::invokeMethod(
      this, [this] { Start(); }, Qt::QueuedConnection);
}

HttpExchange::~HttpExchange() {
  if (client_ == nullptr) return;
  // Quietly: nobody listens any more.
  client_->disconnect(this);
  if (!done_) client_->abort();
}

void HttpExchange::Start() {
  if (done_) return;
  if (client_ == nullptr) {
    failure_ = QStringLiteral("stopped");
    Finish();
    return;
  }
  connect(client_, &HttpClient::sent, this, [this] {
    sent_any_ = true;
    Moved();
  });
  connect(client_, &HttpClient::received, this, [this] { Moved(); });
  connect(client_, &HttpClient::encrypted, this, [this] {
    encrypted_ = true;
    Moved();
  });
  connect(client_, &HttpClient::statusArrived, this, [this](int status) { OnStatus(status); });
  connect(client_, &HttpClient::bodyRead, this,
          [this](const char* data, qsizetype size) { OnBody(data, size); });
  connect(client_, &HttpClient::finished, this, [this](const QString& failure) { OnFinished(failure); });
  client_->send(request_);
  // The client holds its own copy of the request.
  request_.body.clear();
}

void HttpExchange::Moved() {
  // Every sign of progress restarts only the silence timer; the total limit keeps counting.
  if (!done_) silence_.start(limits_.silence_ms);
}

void HttpExchange::OnStatus(int status) {
  // Only the first status is reported and kept.
  if (done_ || status_ != 0) return;
  status_ = status;
  emit statusArrived(status_);
}

void HttpExchange::OnBody(const char* data, qsizetype size) {
  if (done_) return;
  const auto got = static_cast<std::size_t>(size);
  // At most kKeptBytes of the body is kept, while read_ counts every byte.
  if (static_cast<std::size_t>(kept_.size()) < kKeptBytes) {
    kept_.append(data,
                 static_cast<qsizetype>(std::min(got, kKeptBytes - static_cast<std::size_t>(kept_.size()))));
  }
  read_ += got;
  // The rest is not wanted: the status has been said already.
  if (read_ > limits_.body_bytes) CutOff(Cut::kBody);
}

void HttpExchange::OnFinished(const QString& failure) {
  if (done_) return;
  failure_ = failure;
  Finish();
}

void HttpExchange::CutOff(Cut why) {
  // Only the first cut counts; disconnecting before abort keeps the client's last signals away.
  if (done_ || cut_ != Cut::kNone) return;
  cut_ = why;
  if (client_ != nullptr) {
    client_->disconnect(this);
    client_->abort();
  }
  Finish();
}

void HttpExchange::abort() { CutOff(Cut::kAsked); }

void HttpExchange::Finish() {
  // Runs once, whether the client finished or a cut came first.
  if (done_) return;
  done_ = true;
  silence_.stop();
  total_.stop();
  if (client_ != nullptr) client_->disconnect(this);
  emit done();
}

QString HttpExchange::failure() const {
  // Once a status arrived the exchange counts as answered, even if cut later.
  if (status_ != 0) return QString();
  switch (cut_) {
    case Cut::kSilence:
      // A silence before the TLS handshake ended is reported as such.
      if (tls_ && !encrypted_) {
        return QStringLiteral(
                   "time-out: no TLS handshake within %1 (a plain HTTP server at an https:// URL?)")
            .arg(Seconds(limits_.silence_ms));
      }
      return sent_any_ ? QStringLiteral("time-out: no answer within %1").arg(Seconds(limits_.silence_ms))
                       : QStringLiteral("time-out: no connection within %1").arg(Seconds(limits_.silence_ms));
    case Cut::kTotal:
      return QStringLiteral("time-out: no whole answer within %1").arg(Seconds(limits_.total_ms));
    case Cut::kAsked:
      return QStringLiteral("stopped");
    case Cut::kBody:
    case Cut::kNone:
      break;
  }
  // Falls back when the client ended with no reason of its own.
  return failure_.isEmpty() ? QStringLiteral("no HTTP answer") : failure_;
}

}  // namespace quorvel
