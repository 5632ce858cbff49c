// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/http_exchange.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tests/input/event_wait.h"

namespace quorvel {
namespace {

using test::WaitFor;

// An HTTP server on 127.0.0.1 (an ephemeral port) that answers each request
// it reads whole with the next answer of its script, and keeps each request's
// head and the number of the connection it came on.
class ScriptedServer {
 public:
  struct Answer {
    QByteArray bytes;
    bool close = false;  // the connection is closed right after the answer
  };
  struct Request {
    QByteArray head{};
    QByteArray body{};
    int connection = 0;
  };

  explicit ScriptedServer(std::deque<Answer> script, QTcpServer* server = nullptr)
      : script_(std::move(script)), server_(server != nullptr ? server : new QTcpServer) {
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* s = server_->nextPendingConnection()) {
        const int connection = ++connections_;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, connection] {
          buffer->append(s->readAll());
          OnData(s, *buffer, connection);
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  QUrl Url(const QString& scheme, const QString& user_info, const QString& path) const {
    return QUrl(scheme + QStringLiteral("://") +
                (user_info.isEmpty() ? QString() : user_info + QStringLiteral("@")) +
                QStringLiteral("127.0.0.1:") + QString::number(server_->serverPort()) + path);
  }
  const std::vector<Request>& requests() const { return requests_; }
  int connections() const { return connections_; }

 private:
  void OnData(QTcpSocket* s, QByteArray& buffer, int connection) {
    for (;;) {
      const qsizetype head_end = buffer.indexOf("\r\n\r\n");
      if (head_end < 0) return;
      Request r{.head = buffer.left(head_end), .connection = connection};
      qsizetype length = 0;
      for (const QByteArray& line : r.head.split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:"))
          length = line.mid(15).trimmed().toLongLong();
      }
      if (buffer.size() < head_end + 4 + length) return;
      r.body = buffer.mid(head_end + 4, length);
      buffer.remove(0, head_end + 4 + length);
      requests_.push_back(r);
      const Answer answer = script_.empty() ? Answer{"HTTP/1.1 204 No Content\r\n\r\n"} : script_.front();
      if (!script_.empty()) script_.pop_front();
      s->write(answer.bytes);
      if (answer.close) {
        s->disconnectFromHost();
        return;
      }
    }
  }

  std::deque<Answer> script_;
  std::unique_ptr<QTcpServer> server_;
  std::vector<Request> requests_;
  int connections_ = 0;
};

struct ExchangeOutcome {
  int status = 0;
  QByteArray body;
  QString failure;
};

// Posts `body` to `url` with `headers`, over `connections` (the parent that
// holds the kept-alive connection), and waits for the end.
ExchangeOutcome PostAndWait(QObject& connections, const QUrl& url,
                            const QList<QPair<QByteArray, QByteArray>>& headers = {},
                            const QByteArray& body = "m f=1 1\n") {
  auto* exchange = new HttpExchange(HttpRequest{.url = url, .headers = headers, .body = body},
                                    {.silence_ms = 3000, .total_ms = 5000}, &connections);
  bool done = false;
  QObject::connect(exchange, &HttpExchange::done, [&] { done = true; });
  EXPECT_TRUE(WaitFor([&] { return done; }));
  ExchangeOutcome outcome{exchange->status(), exchange->body(), exchange->failure()};
  delete exchange;
  return outcome;
}

class HttpExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureCoreApplication(); }
};

// The head says where the request goes (the port too, not being the
// default), what it carries and who sends it: credentials in the URL's user
// part as Basic authorization, unless an Authorization header is given.
TEST_F(HttpExchangeTest, TheRequestCarriesHostLengthTypeAndCredentials) {
  ScriptedServer server({});
  QObject connections;
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.Url("http", "", "/").port());
  struct Case {
    QString user_info;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray authorization;  // empty: none
  };
  for (const Case& c : {
           Case{"", {{"Content-Type", "text/plain; charset=utf-8"}}, ""},
           Case{"ops:p%40ss%3Aword",
                {{"Content-Type", "text/plain; charset=utf-8"}},
                "Authorization: Basic " + QByteArray("ops:p@ss:word").toBase64()},
           Case{"ops:pw", {{"Authorization", "Token s3cret"}}, "Authorization: Token s3cret"},
       }) {
    SCOPED_TRACE(c.user_info.toStdString());
    const std::size_t before = server.requests().size();
    const ExchangeOutcome outcome =
        PostAndWait(connections, server.Url("http", c.user_info, "/write?db=q&precision=s"), c.headers);
    EXPECT_EQ(outcome.status, 204);
    ASSERT_EQ(server.requests().size(), before + 1);
    const QList<QByteArray> lines = server.requests().back().head.split('\n');
    std::vector<QByteArray> trimmed;
    for (const QByteArray& line : lines) trimmed.push_back(line.trimmed());
    const auto has = [&](const QByteArray& line) {
      return std::find(trimmed.begin(), trimmed.end(), line) != trimmed.end();
    };
    EXPECT_EQ(trimmed.front(), "POST /write?db=q&precision=s HTTP/1.1");
    EXPECT_TRUE(has(host));
    EXPECT_TRUE(has("Content-Length: 8"));
    for (const auto& [name, value] : c.headers) EXPECT_TRUE(has(name + ": " + value)) << name.toStdString();
    const auto authorizations = std::count_if(trimmed.begin(), trimmed.end(), [](const QByteArray& line) {
      return line.toLower().startsWith("authorization:");
    });
    EXPECT_EQ(authorizations, c.authorization.isEmpty() ? 0 : 1);
    if (!c.authorization.isEmpty()) {
      EXPECT_TRUE(has(c.authorization));
    }
    EXPECT_EQ(server.requests().back().body, "m f=1 1\n");
  }
}

// Answers read whole keep their connection for the next request; one that
// says "Connection: close", is HTTP/1.0 or ends with the connection does not.
// A redirect is a status like any other: nothing is sent to its Location.
TEST_F(HttpExchangeTest, OneConnectionServesRequestsUntilTheServerEndsIt) {
  ScriptedServer server({
      {"HTTP/1.1 204 No Content\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Trailer: t\r\n\r\n"},
      {"HTTP/1.1 400 Bad\r\nContent-Length: 4\r\n\r\nnope"},
      {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"},
      {"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\n\r\nto the end", true},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"},
  });
  QObject connections;
  struct Step {
    int status;
    QByteArray body;
    int connection;
  };
  const std::vector<Step> steps = {{204, "", 1}, {200, "hello", 1}, {400, "nope", 1},       {302, "", 1},
                                   {204, "", 1}, {200, "", 2},      {200, "to the end", 3}, {201, "ok", 4}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const ExchangeOutcome outcome = PostAndWait(connections, server.Url("http", "", "/api/telemetry/"));
    EXPECT_EQ(outcome.status, steps[i].status);
    EXPECT_EQ(outcome.body, steps[i].body);
    ASSERT_EQ(server.requests().size(), i + 1);
    EXPECT_EQ(server.requests()[i].connection, steps[i].connection);
    EXPECT_TRUE(server.requests()[i].head.startsWith("POST /api/telemetry/ "))
        << server.requests()[i].head.data();
  }
}

// A kept-alive connection the server closed while it was idle: the next
// request goes once, on a fresh connection, and is answered. But once an
// answer has begun, a cut connection fails the request: it is not sent again.
TEST_F(HttpExchangeTest, AClosedIdleConnectionLosesNoRequestAndACutAnswerIsNotSentTwice) {
  {
    ScriptedServer server(
        {{"HTTP/1.1 204 No Content\r\n\r\n", true}, {"HTTP/1.1 204 No Content\r\n\r\n", true}});
    QObject connections;
    EXPECT_EQ(PostAndWait(connections, server.Url("http", "", "/")).status, 204);
    // At once, before the close may have been seen, and after it surely was.
    EXPECT_EQ(PostAndWait(connections, server.Url("http", "", "/")).status, 204);
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(PostAndWait(connections, server.Url("http", "", "/")).status, 204);
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connections(), 3);
  }
  {
    ScriptedServer server({{"HTTP/1.1 204 No Content\r\n\r\n"}, {"HTTP/1.1 2", true}});
    QObject connections;
    EXPECT_EQ(PostAndWait(connections, server.Url("http", "", "/")).status, 204);
    const ExchangeOutcome cut = PostAndWait(connections, server.Url("http", "", "/"));
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.failure, "connection closed or reset by the server before its answer");
    EXPECT_EQ(server.requests().size(), 2u);
  }
}

// Over TLS the server's certificate is checked: one the system does not
// trust ends the handshake, and nothing is sent.
TEST_F(HttpExchangeTest, AnUntrustedCertificateIsRefused) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  const auto read = [](const char* name) {
    QFile file(QStringLiteral(QUORVEL_OUTPUT_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
  };
  auto* tls = new QSslServer;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(read("self_signed_cert.pem")));
  configuration.setPrivateKey(QSslKey(read("self_signed_key.pem"), QSsl::Ec));
  tls->setSslConfiguration(configuration);
  ScriptedServer server({}, tls);
  QObject connections;
  const ExchangeOutcome outcome = PostAndWait(connections, server.Url("https", "", "/"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.failure.startsWith("TLS handshake failed (")) << outcome.failure.toStdString();
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quorvel
