#include "output/http_exchange.h"

#include <QNetworkReply>
#include <algorithm>

namespace quorvel {

namespace {

QString Seconds(int ms) {
  if (ms < 1000) return QString::number(ms) + QStringLiteral(" ms");
  return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

}  // namespace

HttpExchange::HttpExchange(QNetworkReply* reply, Limits limits, QObject* parent)
    : QObject(parent), reply_(reply), limits_(limits) {
  tls_ = reply_->url().scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  // Qt's network thread stops reading from the connection while this much
  // waits unread, so an answer that floods never piles up in memory. The
  // size only reaches that thread once the request has started there: the
  // reply starts it on the next turn of events (post() only queues it), and
  // a size set before that is kept by the reply alone while the network
  // thread reads the whole flood (hundreds of MB to GB at loopback speed,
  // within a few requests). Queued after the start, the size is in place
  // before any answer can be read.
  const auto read_buffer = static_cast<qint64>(std::min<std::size_t>(limits_.body_bytes, 1u << 20)) + 1;
  QMetaObject::invokeMethod(
      this,
      [this, read_buffer] {
        if (reply_ != nullptr && !reply_->isFinished()) reply_->setReadBufferSize(read_buffer);
      },
      Qt::QueuedConnection);
  silence_.setSingleShot(true);
  total_.setSingleShot(true);
  connect(&silence_, &QTimer::timeout, this, [this] { CutOff(Cut::kSilence); });
  connect(&total_, &QTimer::timeout, this, [this] { CutOff(Cut::kTotal); });
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { OnMetaData(); });
  connect(reply_, &QNetworkReply::readyRead, this, [this] { OnBytes(); });
  connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
    if (sent > 0) sent_any_ = true;
    Moved();
  });
  connect(reply_, &QNetworkReply::encrypted, this, [this] {
    encrypted_ = true;
    Moved();
  });
  connect(reply_, &QNetworkReply::finished, this, [this] { OnFinished(); });
  silence_.start(limits_.silence_ms);
  total_.start(limits_.total_ms);
  if (reply_->isFinished()) QTimer::singleShot(0, this, [this] { OnFinished(); });
}

HttpExchange::~HttpExchange() {
  if (reply_ == nullptr) return;
  // Quietly: nobody listens any more.
  reply_->disconnect(this);
  if (!reply_->isFinished()) reply_->abort();
  delete reply_.data();
}

void HttpExchange::Moved() {
  if (!done_) silence_.start(limits_.silence_ms);
}

void HttpExchange::OnMetaData() {
  Moved();
  if (reply_ == nullptr) return;
  if (status_ != 0) return;
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 100) return;
  status_ = status;
  emit statusArrived(status_);
}

void HttpExchange::OnBytes() {
  if (done_ || reply_ == nullptr) return;
  Moved();
  if (status_ == 0) OnMetaData();
  char buffer[16384];
  for (;;) {
    const qint64 n = reply_->read(buffer, sizeof buffer);
    if (n <= 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(kept_.size()) < kKeptBytes) {
      kept_.append(buffer, static_cast<qsizetype>(std::min(got, kKeptBytes - static_cast<std::size_t>(kept_.size()))));
    }
    read_ += got;
    if (read_ > limits_.body_bytes) {
      // The rest is not wanted: the status has been said already.
      CutOff(Cut::kBody);
      return;
    }
  }
}

void HttpExchange::CutOff(Cut why) {
  if (done_ || cut_ != Cut::kNone || reply_ == nullptr) return;
  cut_ = why;
  reply_->abort();  // finished() follows at once
  if (!done_) OnFinished();
}

void HttpExchange::abort() { CutOff(Cut::kAsked); }

void HttpExchange::OnFinished() {
  if (done_ || reply_ == nullptr) return;
  if (cut_ == Cut::kNone) {
    if (status_ == 0) OnMetaData();
    // What came with the end of the answer.
    OnBytes();
    if (done_) return;
  }
  done_ = true;
  silence_.stop();
  total_.stop();
  error_ = reply_->error();
  error_text_ = reply_->errorString();
  emit done();
}

QString HttpExchange::failure() const {
  if (status_ != 0) return QString();
  switch (cut_) {
    case Cut::kSilence:
      if (tls_ && !encrypted_) {
        return QStringLiteral("time-out: no TLS handshake within %1 (a plain HTTP server at an https:// URL?)")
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
  switch (static_cast<QNetworkReply::NetworkError>(error_)) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("connection closed or reset by the server before its answer");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
      return QStringLiteral("time-out while connecting");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("TLS handshake failed (%1)").arg(error_text_);
    case QNetworkReply::NoError:
      return QStringLiteral("no HTTP answer");
    default:
      return error_text_;
  }
}

}  // namespace quorvel
