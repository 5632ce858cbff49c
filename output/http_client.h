// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP/1.1 client for the senders' POSTs, over one kept-alive TCP or
// TLS connection, that holds only a bounded amount of whatever a server
// sends: the status line, the header block, a chunk-size line and a read
// buffer each have a hard limit, and the body is handed on as it is read,
// never gathered. Whoever reads the body decides when it has read enough and
// calls abort(), which drops the connection.
//
// What it does not do, on purpose: follow a redirect (a 3xx is a status like
// any other), use a proxy, accept a certificate the system does not trust,
// or answer an authentication challenge (credentials in the URL's user part
// go with the request as Basic authorization).
//
// One request at a time. After an answer read whole the connection stays
// open for the next request to the same server; it is opened anew after a
// cut, a "Connection: close" or an HTTP/1.0 answer. A kept-alive connection
// that the server closed meanwhile (it may do so at any time while idle) is
// retried once on a fresh connection, and only when nothing of the answer
// came: a request is never sent twice once its answer has begun.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>

class QTcpSocket;

namespace quorvel {

struct HttpRequest {
  QUrl url;                                        // http:// or https://
  QList<QPair<QByteArray, QByteArray>> headers{};  // besides Host, Content-Length and User-Agent
  QByteArray body{};
};

class HttpClient : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kStatusLineBytes = 8 * 1024;
  static constexpr std::size_t kHeaderBytes = 64 * 1024;
  static constexpr int kHeaderLines = 100;
  static constexpr std::size_t kChunkLineBytes = 1024;
  // What the socket may hold unread, and what one read takes from it.
  static constexpr std::size_t kReadBytes = 64 * 1024;

  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  // Posts `request`; an answer still being read is dropped first.
  void send(const HttpRequest& request);
  // Drops the request and its connection; nothing is signalled after it.
  void abort();
  // Whether a request is under way.
  bool busy() const { return state_ != State::kIdle; }

 signals:
  // Bytes of the request went out.
  void sent();
  // Bytes of the answer came in (the body too, before bodyRead).
  void received();
  void encrypted();
  // The status line is in (once per request; 1xx interim answers skipped).
  void statusArrived(int status);
  // A piece of the body, in order; its data is valid during the call only.
  void bodyRead(const char* data, qsizetype size);
  // The exchange is over: `failure` empty when the answer came whole, else
  // why it did not (in the operator's words; after a status, why it was cut).
  void finished(const QString& failure);

 private:
  enum class State { kIdle, kConnecting, kWaiting };
  enum class Part {
    kStatusLine,
    kHeaders,
    kChunkSize,
    kChunkData,
    kChunkEnd,
    kTrailers,
    kBody,
    kToClose,
    kDone
  };

  void Connect();
  void Write();
  void OnReadable();
  void OnClosed(const QString& socket_failure);
  void DropSocket();
  void Finish(const QString& failure);
  // Parses what came; false once the exchange is over or aborted.
  bool Parse(const char* data, qsizetype size);
  bool TakeLine(const char*& data, qsizetype& size, std::size_t limit, bool& line_done);
  bool OnStatusLine();
  bool OnHeaderLine();
  bool StartBody();
  bool Body(const char*& data, qsizetype& size, std::uint64_t& left);
  QString SocketFailure() const;

  QTcpSocket* socket_ = nullptr;
  QString origin_;  // scheme://host:port the socket is connected to
  HttpRequest request_;
  State state_ = State::kIdle;
  Part part_ = Part::kStatusLine;
  bool reused_ = false;  // the request went on a kept-alive connection
  bool answer_began_ = false;
  bool keep_alive_ = false;
  bool chunked_ = false;
  bool has_length_ = false;
  bool tls_errors_ = false;
  QString tls_error_text_;
  std::uint64_t body_left_ = 0;
  int status_ = 0;
  int header_lines_ = 0;
  std::size_t header_bytes_ = 0;
  qsizetype unparsed_ = 0;  // bytes of the last read after the line in hand
  QByteArray line_;
  std::uint64_t generation_ = 0;  // bumped by every end, so a handler knows it is stale
};

}  // namespace quorvel
