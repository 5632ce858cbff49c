// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/http_client.h"

#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel {

namespace {

// Where a connection goes: reused only for the same scheme, host and port.
QString OriginOf(const QUrl& url) {
  const bool tls = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + url.host(QUrl::FullyEncoded) +
         QStringLiteral(":") + QString::number(url.port(tls ? 443 : 80));
}

// The value of a header line whose name is `name` (lower case), or null.
QByteArray HeaderValue(const QByteArray& line, const char* name) {
  // The name is compared after trimming and lower-casing, so "Content-Length :" matches
  // "content-length"; a line with no colon or another name gives a null array.
  const qsizetype colon = line.indexOf(':');
  if (colon < 0 || line.left(colon).trimmed().toLower() != name) return QByteArray();
  QByteArray value = line.mid(colon + 1).trimmed();
  // A present but empty value comes back empty and not null, so callers can tell "header present"
  // from "header absent" with isNull().
  if (value.isNull()) value = QByteArray("");
  return value;
}

// Splits a comma list and compares each trimmed, lower-cased part whole: "keep-alive, Close" holds
// "close", "closed" does not.
bool HasToken(const QByteArray& list, const char* token) {
  for (const QByteArray& part : list.split(',')) {
    if (part.trimmed().toLower() == token) return true;
  }
  return false;
}

QString NotHttp(const QString& why) {
  return QStringLiteral("the server's answer is not HTTP (%1)").arg(why);
}

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient() {
  // Disconnecting first keeps the signals that abort() raises from reaching OnClosed on a client
  // being destroyed.
  if (socket_ != nullptr) {
    socket_->disconnect(this);
    socket_->abort();
  }
}

void HttpClient::send(const HttpRequest& request) {
  // Aborting bumps the generation and drops the socket, so the reuse test below fails and a fresh
  // connection is made.
  if (state_ != State::kIdle) abort();
  // Handlers of the previous exchange still on the stack compare against this and stop.
  ++generation_;
  request_ = request;
  status_ = 0;
  part_ = Part::kStatusLine;
  answer_began_ = false;
  unparsed_ = 0;
  header_lines_ = 0;
  header_bytes_ = 0;
  line_.clear();
  // A connection is reused only while still connected and only for the same scheme, host and port.
  if (socket_ != nullptr && socket_->state() == QAbstractSocket::ConnectedState &&
      origin_ == OriginOf(request_.url)) {
    reused_ = true;
    Write();
    return;
  }
  Connect();
}

void HttpClient::abort() {
  ++generation_;
  // Idle before the socket goes, and DropSocket disconnects it, so no finished() follows an abort.
  state_ = State::kIdle;
  DropSocket();
}

void HttpClient::DropSocket() {
  if (socket_ == nullptr) return;
  QTcpSocket* socket = socket_;
  // Cleared before abort() so anything reached from within it sees no socket.
  socket_ = nullptr;
  origin_.clear();
  socket->disconnect(this);
  socket->abort();
  // Not from within one of its own signals: on the next turn of events (or
  // with this client, whichever comes first).
  QTimer::singleShot(0, this, [socket] { delete socket; });
}

void HttpClient::Connect() {
  // Any earlier socket is dropped first; the new one is a child of this client.
  DropSocket();
  const QUrl& url = request_.url;
  const bool tls = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
  socket_ = socket;
  origin_ = OriginOf(url);
  state_ = State::kConnecting;
  reused_ = false;
  tls_errors_ = false;
  tls_error_text_.clear();
  // The socket reads no more from the connection while this much waits here.
  socket->setReadBufferSize(static_cast<qint64>(kReadBytes));
  connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadable(); });
  // Each chunk of the request that leaves counts as progress for whoever listens to sent().
  connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
    if (n > 0) emit sent();
  });
  // Errors and disconnection both end in OnClosed, which returns at once when the socket is
  // already gone, so the two arriving together finish the exchange once.
  connect(socket, &QTcpSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError) { OnClosed(SocketFailure()); });
  connect(socket, &QTcpSocket::disconnected, this, [this] { OnClosed(SocketFailure()); });
  const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
  if (tls) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    // The system's trust and the host's name are checked: an untrusted or
    // mismatched certificate ends the handshake.
    ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The errors are only recorded for SocketFailure's message; they are not ignored, so the
    // handshake still fails.
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      tls_errors_ = true;
      QStringList words;
      for (const QSslError& e : errors) words << e.errorString();
      tls_error_text_ = words.join(QStringLiteral("; "));
    });
    connect(ssl, &QSslSocket::encrypted, this, [this] {
      emit encrypted();
      // The request goes out only if nothing ended the exchange while the handshake ran.
      if (state_ == State::kConnecting) Write();
    });
    ssl->connectToHostEncrypted(url.host(), port);
  } else {
    connect(socket, &QTcpSocket::connected, this, [this] {
      if (state_ == State::kConnecting) Write();
    });
    socket->connectToHost(url.host(), port);
  }
}

void HttpClient::Write() {
  const QUrl& url = request_.url;
  const bool tls = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (target.isEmpty() || target.front() != '/') target.prepend('/');
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  // An IPv6 literal host goes in brackets, as in "[::1]".
  if (host.contains(':')) host = '[' + host + ']';
  // The port is added only when the URL names one other than the scheme's default.
  if (url.port() != -1 && url.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(url.port());
  QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  bool authorized = false;
  for (const auto& [name, value] : request_.headers) {
    head += name + ": " + value + "\r\n";
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0) authorized = true;
  }
  // An Authorization header from the caller wins over credentials in the URL; otherwise
  // "user:password", decoded, goes out base64-encoded.
  if (!authorized && !url.userName().isEmpty()) {
    const QByteArray pair =
        url.userName(QUrl::FullyDecoded).toUtf8() + ':' + url.password(QUrl::FullyDecoded).toUtf8();
    head += "Authorization: Basic " + pair.toBase64() + "\r\n";
  }
  // Always sent, as "Content-Length: 0" for an empty body too.
  head += "Content-Length: " + QByteArray::number(request_.body.size()) + "\r\n";
  head += "User-Agent: quorvel\r\n\r\n";
  // Set before writing, so bytes that arrive are taken as this request's answer.
  state_ = State::kWaiting;
  socket_->write(head + request_.body);
}

void HttpClient::OnReadable() {
  char buffer[16384];
  // A handler of received() or of a signal raised by Parse may abort or send anew; the saved
  // generation tells the loop to stop reading.
  const std::uint64_t generation = generation_;
  while (socket_ != nullptr) {
    const qint64 n = socket_->read(buffer, sizeof buffer);
    // The loop ends once the socket holds nothing more.
    if (n <= 0) return;
    if (state_ != State::kWaiting) {
      // Bytes nobody asked for, on a connection kept for the next request.
      DropSocket();
      return;
    }
    answer_began_ = true;
    emit received();
    if (generation != generation_) return;
    if (!Parse(buffer, static_cast<qsizetype>(n))) return;
  }
}

void HttpClient::OnClosed(const QString& socket_failure) {
  if (socket_ == nullptr) return;
  if (state_ == State::kIdle) {
    DropSocket();  // a kept-alive connection the server closed
    return;
  }
  const std::uint64_t generation = generation_;
  // The last bytes before the close may complete the answer, so they are parsed before deciding.
  OnReadable();  // what came before the end
  if (generation != generation_ || socket_ == nullptr) return;
  // A body that runs until the connection ends is whole exactly when it closes.
  if (part_ == Part::kToClose) {
    part_ = Part::kDone;
    Finish(QString());
    return;
  }
  if (status_ >= 200) {
    Finish(QStringLiteral("connection closed before the answer was whole"));
    return;
  }
  // Only a reused connection, and only when no byte of the answer came, is retried, so a request
  // is never sent twice once answered.
  if (reused_ && !answer_began_) {
    // The server closed the connection kept from the last answer before it
    // read this request: once more on a fresh one.
    Connect();
    return;
  }
  Finish(socket_failure);
}

QString HttpClient::SocketFailure() const {
  if (socket_ == nullptr) return QString();
  switch (socket_->error()) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("time-out while connecting");
    case QAbstractSocket::SslHandshakeFailedError:
      return QStringLiteral("TLS handshake failed (%1)")
          .arg(tls_errors_ && !tls_error_text_.isEmpty() ? tls_error_text_ : socket_->errorString());
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::UnknownSocketError:
      return QStringLiteral("connection closed or reset by the server before its answer");
    default:
      return socket_->errorString();
  }
}

// The keep condition needs no unparsed bytes left in the last read and none waiting in the socket.
void HttpClient::Finish(const QString& failure) {
  // Kept for the next request only when the answer ended exactly where it
  // said: anything after it would be taken for the next answer.
  const bool keep = failure.isEmpty() && part_ == Part::kDone && keep_alive_ && unparsed_ == 0 &&
                    socket_ != nullptr && socket_->bytesAvailable() == 0;
  state_ = State::kIdle;
  // Bumped before finished() is emitted, so a handler that calls send() starts from a fresh state
  // and stale loops stop.
  ++generation_;
  if (!keep) DropSocket();
  line_.clear();
  request_.body.clear();
  emit finished(failure);
}

// Appends up to and including the next newline, or all that is left. The limit counts the line so
// far plus this piece with its line end: with line_ "HTTP/1.1 2" and data "00 OK\r\nX", seven
// bytes are taken, line_ becomes "HTTP/1.1 200 OK" and "X" stays. Over the limit it takes nothing
// and returns false.
bool HttpClient::TakeLine(const char*& data, qsizetype& size, std::size_t limit, bool& line_done) {
  const char* end = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(size)));
  const qsizetype n = end != nullptr ? end - data + 1 : size;
  if (static_cast<std::size_t>(line_.size() + n) > limit) return false;
  line_.append(data, n);
  data += n;
  size -= n;
  line_done = end != nullptr;
  if (line_done) {
    line_.chop(1);
    if (line_.endsWith('\r')) line_.chop(1);
  }
  return true;
}

// A state machine over part_: each case consumes some of the data and may move on, so one read may
// hold a status line, headers and body together.
bool HttpClient::Parse(const char* data, qsizetype size) {
  const std::uint64_t generation = generation_;
  while (size > 0) {
    bool line_done = false;
    switch (part_) {
      case Part::kStatusLine:
        if (!TakeLine(data, size, kStatusLineBytes, line_done)) {
          Finish(NotHttp(QStringLiteral("a status line over %1 KiB").arg(kStatusLineBytes / 1024)));
          return false;
        }
        // Counts the bytes after the line in hand, which Finish uses to refuse keeping a
        // connection that carries more.
        unparsed_ = size;
        if (line_done && !OnStatusLine()) return false;
        break;
      case Part::kHeaders:
      case Part::kTrailers:
        // The header budget is what is left of kHeaderBytes after the status line and earlier
        // lines, shared by all header lines; once spent, the limit is 0 and any further byte
        // fails.
        if (!TakeLine(data, size, header_bytes_ < kHeaderBytes ? kHeaderBytes - header_bytes_ : 0,
                      line_done) ||
            (line_done && ++header_lines_ > kHeaderLines)) {
          // Before a final status the bytes may not be HTTP at all, hence the other wording.
          Finish(status_ >= 200 ? QStringLiteral("the server's header block is over the limit")
                                : NotHttp(QStringLiteral("a header block over the limit")));
          return false;
        }
        unparsed_ = size;
        if (line_done && !OnHeaderLine()) return false;
        break;
      case Part::kChunkSize: {
        if (!TakeLine(data, size, kChunkLineBytes, line_done)) {
          Finish(QStringLiteral("the server's chunk-size line is over the limit"));
          return false;
        }
        if (!line_done) break;
        // A chunk extension after ';' is ignored; at most 16 hex digits fit 64 bits, so "1a;x=y"
        // gives a chunk of 26 bytes.
        const qsizetype extension = line_.indexOf(';');
        const QByteArray digits = (extension < 0 ? line_ : line_.left(extension)).trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= 16;
        const std::uint64_t chunk = ok ? digits.toULongLong(&ok, 16) : 0;
        line_.clear();
        if (!ok) {
          Finish(QStringLiteral("the server's chunked body is malformed"));
          return false;
        }
        // The zero-size chunk ends the data; trailers and the closing empty line follow.
        if (chunk == 0) {
          part_ = Part::kTrailers;
        } else {
          body_left_ = chunk;
          part_ = Part::kChunkData;
        }
        break;
      }
      case Part::kChunkData:
        if (!Body(data, size, body_left_)) return false;
        if (body_left_ == 0) part_ = Part::kChunkEnd;
        break;
      case Part::kChunkEnd:
        // The chunk data must be followed by exactly an empty line; a limit of 2 admits "\r\n" and
        // nothing more.
        if (!TakeLine(data, size, 2, line_done) || (line_done && !line_.isEmpty())) {
          Finish(QStringLiteral("the server's chunked body is malformed"));
          return false;
        }
        if (line_done) part_ = Part::kChunkSize;
        break;
      case Part::kBody:
        if (!Body(data, size, body_left_)) return false;
        if (body_left_ == 0) {
          part_ = Part::kDone;
          // Bytes past the announced length in the same read mean the server sent more than its
          // answer.
          Finish(size > 0 ? QStringLiteral("the server sent more than its answer") : QString());
          return false;
        }
        break;
      case Part::kToClose: {
        // Everything that came belongs to the body; the copy only feeds Body's count.
        std::uint64_t all = static_cast<std::uint64_t>(size);
        if (!Body(data, size, all)) return false;
        break;
      }
      case Part::kDone:
        Finish(QStringLiteral("the server sent more than its answer"));
        return false;
    }
    if (generation != generation_) return false;
  }
  return true;
}

bool HttpClient::Body(const char*& data, qsizetype& size, std::uint64_t& left) {
  // Hands on at most what the framing still allows: with 10 bytes left and 25 read, 10 go to
  // bodyRead and 15 stay for the next part.
  const auto n = static_cast<qsizetype>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size)));
  const std::uint64_t generation = generation_;
  emit bodyRead(data, n);
  // A listener that aborted or resent from bodyRead has already ended this exchange; the data is
  // no longer used.
  if (generation != generation_) return false;
  data += n;
  size -= n;
  left -= static_cast<std::uint64_t>(n);
  return true;
}

bool HttpClient::OnStatusLine() {
  // "HTTP/1.1 204 No Content"
  const QByteArray line = std::exchange(line_, QByteArray());
  const QList<QByteArray> parts = line.split(' ');
  // The status needs an "HTTP/1." version and a three-digit code; a reason phrase is optional.
  bool ok = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3;
  const int status = ok ? parts[1].toInt(&ok) : 0;
  if (!ok || status < 100) {
    Finish(NotHttp(QStringLiteral("no status line")));
    return false;
  }
  // HTTP/1.0 answers close the connection unless a header says otherwise; here nothing reopens
  // keep-alive for them.
  keep_alive_ = parts[0] == "HTTP/1.1";
  chunked_ = false;
  has_length_ = false;
  body_left_ = 0;
  header_lines_ = 0;
  // The status line and its CRLF count towards the header budget.
  header_bytes_ = static_cast<std::size_t>(line.size()) + 2;
  status_ = status;
  part_ = Part::kHeaders;
  // Interim 1xx answers are not reported; only the final status is.
  if (status >= 200) {
    const std::uint64_t generation = generation_;
    emit statusArrived(status);
    if (generation != generation_) return false;
  }
  return true;
}

bool HttpClient::OnHeaderLine() {
  const QByteArray line = std::exchange(line_, QByteArray());
  // Each line counts with its CRLF, empty lines too.
  header_bytes_ += static_cast<std::size_t>(line.size()) + 2;
  if (!line.isEmpty()) {
    if (part_ == Part::kTrailers) return true;
    if (const QByteArray v = HeaderValue(line, "connection"); !v.isNull() && HasToken(v, "close"))
      keep_alive_ = false;
    if (const QByteArray v = HeaderValue(line, "transfer-encoding"); !v.isNull()) {
      // Chunked only when it is the last coding; another coding delimits the body by the close.
      // Transfer-Encoding overrides any Content-Length, before or after it.
      chunked_ = v.toLower().trimmed().endsWith("chunked");
      if (!chunked_) keep_alive_ = false;  // the body ends with the connection
      has_length_ = false;
    }
    if (const QByteArray v = HeaderValue(line, "content-length"); !v.isNull() && !chunked_) {
      // At most 18 decimal digits fit 64 bits; repeated Content-Length headers must agree.
      bool ok = !v.isEmpty() && v.size() <= 18;
      const qulonglong length = ok ? v.toULongLong(&ok) : 0;
      if (!ok || (has_length_ && length != body_left_)) {
        Finish(QStringLiteral("the server's Content-Length is malformed"));
        return false;
      }
      has_length_ = true;
      body_left_ = length;
    }
    return true;
  }
  // The empty line after the trailers ends a chunked answer.
  if (part_ == Part::kTrailers) {
    part_ = Part::kDone;
    Finish(QString());
    return false;
  }
  return StartBody();
}

bool HttpClient::StartBody() {
  // Headers of an interim answer are discarded and parsing restarts at the next status line.
  if (status_ < 200) {
    // An interim answer (100 Continue): the real one follows.
    part_ = Part::kStatusLine;
    return true;
  }
  header_lines_ = 0;
  header_bytes_ = 0;
  unparsed_ = 0;
  // These statuses carry no body whatever the headers say.
  if (status_ == 204 || status_ == 304) {
    part_ = Part::kDone;
  } else if (chunked_) {
    part_ = Part::kChunkSize;
    return true;
  } else if (has_length_) {
    part_ = body_left_ == 0 ? Part::kDone : Part::kBody;
  } else {
    // With neither chunking nor a length, the body runs until the server closes.
    part_ = Part::kToClose;
    keep_alive_ = false;
    return true;
  }
  if (part_ == Part::kDone) {
    Finish(QString());
    return false;
  }
  return true;
}

}  // namespace quorvel
