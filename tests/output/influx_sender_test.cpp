// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/influx_sender.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "tests/free_port.h"
#include "tests/hostile_http_server.h"
#include "tests/input/event_wait.h"
#include "tests/temp_files.h"

namespace quorvel {
namespace {

using test::WaitFor;

// An HTTP server on 127.0.0.1 that answers each request with the next status
// of its script (204 once the script is used up) and keeps what it was sent.
class FakeHttpServer {
 public:
  // One request as OnData read it from the socket, kept for the test to inspect after the
  // exchange.
  struct Request {
    QByteArray target;  // "/write?db=x&precision=s"
    QByteArray authorization;
    QByteArray body;
    // The status OnData wrote back; Accepted() counts a request as taken when this is 2xx.
    int answered = 0;
  };

  // Port 0 picks a free port; a given port lets a test start the server later on the port the
  // sender has been aiming at all along.
  explicit FakeHttpServer(std::deque<int> script, quint16 port = 0) : script_(std::move(script)) {
    server_.listen(QHostAddress::LocalHost, port);
    // The loop takes every pending socket, since one signal may stand for several connections.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        // Each socket gets its own buffer, shared with its lambda, so a request that arrives over
        // several reads piles up there until OnData finds it whole.
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          OnData(s, *buffer);
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  QUrl Url(const QString& path_and_query) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path_and_query));
  }
  // The requests answered 2xx, their bodies joined.
  std::string Accepted() const {
    std::string out;
    for (const Request& r : requests_) {
      // Integer division picks 200 to 299: 204/100 is 2, 429/100 is 4.
      if (r.answered / 100 == 2) out += r.body.toStdString();
    }
    return out;
  }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  // Handles at most one request per connection, because the answer closes it; until the head and
  // the whole body are in, it returns and runs again on the next read with the longer buffer.
  void OnData(QTcpSocket* s, QByteArray& buffer) {
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0) return;
    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    Request r;
    // The target is the second space-separated word of the request line, e.g. "POST
    // /write?db=q&precision=s HTTP/1.1" gives "/write?db=q&precision=s"; value(1) gives an empty
    // array when there is no space.
    r.target = lines[0].split(' ').value(1);
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
      // Header names are matched lowercased; the length is parsed from the lowered copy, but the
      // authorization value is cut from the original line so the token keeps its case (14 and 15
      // are the lengths of the two names with their colons).
      const QByteArray lower = line.trimmed().toLower();
      if (lower.startsWith("content-length:")) length = lower.mid(15).trimmed().toLongLong();
      if (lower.startsWith("authorization:")) r.authorization = line.trimmed().mid(14).trimmed();
    }
    // The blank line adds 4 bytes: a 100-byte head with Content-Length 8 needs 112 bytes before
    // the request counts as whole.
    if (buffer.size() < head_end + 4 + length) return;
    r.body = buffer.mid(head_end + 4, length);
    buffer.clear();
    // Each whole request uses up one scripted status; an empty script answers 204.
    r.answered = script_.empty() ? 204 : script_.front();
    if (!script_.empty()) script_.pop_front();
    // Failures carry a JSON error body, which the configuration test expects quoted word for word
    // in the refusal message.
    const QByteArray body = r.answered / 100 == 2 ? QByteArray() : QByteArray("{\"error\":\"database not found: \\\"x\\\"\"}");
    // "Connection: close" plus the disconnect mean every request the sender makes here comes on a
    // fresh connection.
    s->write("HTTP/1.1 " + QByteArray::number(r.answered) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body);
    s->disconnectFromHost();
    // Stored only after the answer is written, so a wait on requests().size() sees only requests
    // that were answered.
    requests_.push_back(r);
  }

  QTcpServer server_;
  std::deque<int> script_;
  std::vector<Request> requests_;
};

// Line-protocol points numbered from first, e.g. Points(2, 2) is "m f=2 1002\nm f=3 1003\n"; the
// same text serves as input and as the expected joined bodies, so order is checked too.
std::string Points(int first, int n) {
  std::string out;
  for (int i = first; i < first + n; ++i) out += "m f=" + std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
  return out;
}

// Short batch times and pauses keep the tests quick; the retry test expects first pauses of 20, 40
// and 80 ms from these settings.
InfluxSender::Options Fast(const QUrl& url) {
  InfluxSender::Options o;
  o.url = url;
  o.batch_points = 4;
  o.batch_millis = 50;
  o.first_pause_millis = 20;
  o.longest_pause_millis = 200;
  return o;
}

class InfluxSenderTest : public ::testing::Test {
 protected:
  // Every test spins the Qt event loop through WaitFor, so the core application must exist first.
  void SetUp() override { test::EnsureCoreApplication(); }
};

// Ten points at 4 per batch: two full batches go at once, the last 2 after the 50 ms batch time;
// precision=s is added to the URL and the token travels only in the Authorization header.
TEST_F(InfluxSenderTest, SendsInBatchesWithPrecisionAndTheTokenOnlyInItsHeader) {
  FakeHttpServer server({});
  InfluxSender::Options options = Fast(server.Url("/write?db=quorvel"));
  options.token = "s3cret";
  InfluxSender sender(options);
  sender.Add(Points(0, 10));
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), Points(0, 10));
  ASSERT_EQ(server.requests().size(), 3u) << "4 + 4 at once, then the last 2 after the batch time";
  EXPECT_EQ(server.requests()[0].target, "/write?db=quorvel&precision=s");
  EXPECT_EQ(server.requests()[0].authorization, "Token s3cret");
  EXPECT_EQ(sender.acceptedCount(), 10u);
}

TEST_F(InfluxSenderTest, AGivenPrecisionIsKept) {
  EXPECT_EQ(InfluxWriteUrl(QUrl("http://h/api/v2/write?org=o&bucket=b")).toString(),
            "http://h/api/v2/write?org=o&bucket=b&precision=s");
  EXPECT_EQ(InfluxWriteUrl(QUrl("http://h/write?db=d&precision=ms")).toString(), "http://h/write?db=d&precision=ms");
}

// Points already stamped (an unsent file sent again) go in their own
// precision, whatever the URL names; the URL's spelling stays where it agrees.
TEST_F(InfluxSenderTest, PointsAlreadyStampedGoInTheirOwnPrecision) {
  struct Case {
    const char* url;
    TimestampPrecision precision;
    const char* sent;
  };
  // The case with "u" keeps the InfluxDB 1.x spelling because it agrees with microseconds; a
  // disagreeing parameter is dropped and the right one appended, as the "precision=ms&db=d" case
  // shows.
  for (const Case& c : {
           Case{"http://h/write?db=d", TimestampPrecision::kMilliseconds, "http://h/write?db=d&precision=ms"},
           Case{"http://h/write?db=d&precision=s", TimestampPrecision::kNanoseconds, "http://h/write?db=d&precision=ns"},
           Case{"http://h/write?precision=ms&db=d", TimestampPrecision::kSeconds, "http://h/write?db=d&precision=s"},
           Case{"http://h/write?db=d&precision=u", TimestampPrecision::kMicroseconds, "http://h/write?db=d&precision=u"},
           Case{"http://h/write?db=d&precision=ms", TimestampPrecision::kMilliseconds, "http://h/write?db=d&precision=ms"},
       }) {
    EXPECT_EQ(InfluxWriteUrl(QUrl(c.url), c.precision).toString().toStdString(), c.sent) << c.url;
  }
}

TEST_F(InfluxSenderTest, APrecisionIsOneThisProgramWritesOrRefused) {
  struct Case {
    const char* url;
    std::optional<TimestampPrecision> precision;  // nothing: refused
  };
  // Accepted are s, ms, us, ns, u and a repeat of one value; refused are unknown or empty values,
  // upper case and two different values.
  const std::vector<Case> cases = {
      {"http://h/write?db=d", TimestampPrecision::kSeconds},
      {"http://h/write?db=d&precision=s", TimestampPrecision::kSeconds},
      {"http://h/write?db=d&precision=ms", TimestampPrecision::kMilliseconds},
      {"http://h/api/v2/write?org=o&bucket=b&precision=us", TimestampPrecision::kMicroseconds},
      {"http://h/write?precision=ns&db=d", TimestampPrecision::kNanoseconds},
      {"http://h/write?db=d&precision=ns&precision=ns", TimestampPrecision::kNanoseconds},
      {"http://h/write?db=d&precision=h", std::nullopt},
      {"http://h/write?db=d&precision=u", TimestampPrecision::kMicroseconds},
      {"http://h/write?db=d&precision=m", std::nullopt},
      {"http://h/write?db=d&precision=", std::nullopt},
      {"http://h/write?db=d&precision=NS", std::nullopt},
      {"http://h/write?db=d&precision=s&precision=ns", std::nullopt},
  };
  for (const Case& c : cases) {
    // Preset to a value that differs from what most cases expect, so a call that leaves p
    // untouched fails there.
    TimestampPrecision p = TimestampPrecision::kMicroseconds;
    std::string error;
    const bool ok = InfluxUrlPrecision(QUrl(c.url), p, error);
    ASSERT_EQ(ok, c.precision.has_value()) << c.url << ": " << error;
    if (ok) {
      EXPECT_EQ(p, *c.precision) << c.url;
    } else {
      // Matched as a substring, so text around the hint may change.
      EXPECT_NE(error.find("use precision=s, ms, us or ns (InfluxDB 1.x: u, n), or none for s"), std::string::npos)
          << error;
    }
  }
}

// The token goes into a header line, so CR, LF, tab or DEL are refused: "abc\r\nX-Evil: 1" would
// end the Authorization line and start a new header; an empty token passes.
TEST_F(InfluxSenderTest, ATokenWithAControlCharacterIsNotClean) {
  EXPECT_TRUE(InfluxTokenIsClean("s3cret-Token_==/+"));
  EXPECT_TRUE(InfluxTokenIsClean(""));
  for (const char* bad : {"abc\r\nX-Evil: 1", "abc\n", "a\tb", "a\x7f"}) EXPECT_FALSE(InfluxTokenIsClean(bad)) << bad;
}

// A server away for long: the points past the memory bound wait in the
// unsent file, memory keeps to the bound, and once the server is back every
// point goes, in order, and the file with them.
TEST_F(InfluxSenderTest, PointsPastTheMemoryBoundWaitOnDiskUntilTheServerIsBack) {
  test::TempDir folder;
  // Nobody listens on this port yet; the fake server takes it only at the second half of the test.
  const quint16 port = static_cast<quint16>(test::FreePort());
  InfluxSender::Options options = Fast(QUrl(QStringLiteral("http://127.0.0.1:%1/write?db=q").arg(port)));
  // A point here is 11 to 13 bytes ("m f=0 1000\n" is 11), so 400 points come to about 5000 bytes,
  // well past the 1500-byte memory limit, forcing a spill to disk.
  options.batch_points = 50;
  options.batch_bytes = 600;
  options.memory_limit = 1500;
  // The lambda holds folder by reference; folder is declared before sender, so it outlives it.
  options.unsent_folder = [&folder] { return folder.path().string(); };
  InfluxSender sender(options);
  int retries = 0;
  QObject::connect(&sender, &InfluxSender::retrying, [&](const QString&, int) { ++retries; });
  // Points go one by one so the memory bound is checked after every Add; processEvents every 40
  // lets the sender's timers and connection attempts run meanwhile.
  for (int i = 0; i < 400; ++i) {
    sender.Add(Points(i, 1));
    ASSERT_LE(sender.queue().memory_bytes(), options.memory_limit);
    if (i % 40 == 0) QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] { return retries >= 2; }));
  EXPECT_EQ(sender.waitingCount(), 400u);
  ASSERT_TRUE(sender.queue().spilled());
  EXPECT_EQ(test::ReadWholeFile(sender.queue().path()), Points(0, 400));

  // Starting the server on the same port is all the sender needs; its retries reach it unaided.
  FakeHttpServer server({}, port);
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), Points(0, 400));
  // Each body keeps to batch_bytes, 600, while the spilled points are sent.
  for (const auto& r : server.requests()) EXPECT_LE(r.body.size(), 600) << "a batch keeps to its byte bound";
  EXPECT_FALSE(sender.queue().spilled());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the file goes once every point in it is accepted";
}

// Nobody listens at the free port, so the 7 points are still waiting when SaveUnsent moves them to
// a file in the folder, named with the "quorvel-unsent-" prefix.
TEST_F(InfluxSenderTest, SaveUnsentLeavesThePointsInTheFileAndStartsAfresh) {
  test::TempDir folder;
  InfluxSender::Options options = Fast(QUrl(QStringLiteral("http://127.0.0.1:%1/write?db=q").arg(test::FreePort())));
  options.unsent_folder = [&folder] { return folder.path().string(); };
  InfluxSender sender(options);
  sender.Add(Points(0, 7));
  const SpillQueue::Saved saved = sender.SaveUnsent();
  EXPECT_EQ(saved.lines, 7u);
  EXPECT_EQ(std::filesystem::path(saved.path).parent_path(), folder.path());
  EXPECT_TRUE(std::filesystem::path(saved.path).filename().string().starts_with("quorvel-unsent-"));
  EXPECT_EQ(test::ReadWholeFile(saved.path), Points(0, 7));
  EXPECT_EQ(sender.waitingCount(), 0u);

  // The sender goes on with the next points.
  FakeHttpServer server({});
  InfluxSender::Options up = Fast(server.Url("/write?db=q"));
  up.unsent_folder = options.unsent_folder;
  InfluxSender again(up);
  again.Add(Points(0, 2));
  // Two points are fewer than the batch of 4 and no event has run yet, so both are still waiting
  // here; only Points(2, 3) reach the server.
  EXPECT_EQ(again.SaveUnsent().lines, 2u);
  again.Add(Points(2, 3));
  ASSERT_TRUE(WaitFor([&] { return again.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), Points(2, 3));
}

// Nine points in batches of 4: the first batch meets 500, 503 and 429 (pauses 20, 40, 80), then
// 204; the pause starts over, so the next batch's 502 brings 20 again, and the empty script then
// answers 204.
TEST_F(InfluxSenderTest, ServerErrorsAndBusyAnswersLoseNothingAndKeepTheOrder) {
  FakeHttpServer server({500, 503, 429, 204, 502});
  InfluxSender sender(Fast(server.Url("/write?db=q")));
  std::vector<int> pauses;
  QObject::connect(&sender, &InfluxSender::retrying, [&](const QString&, int ms) { pauses.push_back(ms); });
  sender.Add(Points(0, 6));
  sender.Add(Points(6, 3));
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), Points(0, 9));
  EXPECT_EQ(pauses, (std::vector<int>{20, 40, 80, 20})) << "pauses grow, and start again after a success";
}

TEST_F(InfluxSenderTest, AServerThatIsDownIsRetriedUntilItAnswers) {
  // A port with nobody listening: take one and close it again.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  // Closing the probe frees the port, so connecting to it is refused and each attempt fails at
  // once.
  probe.close();
  InfluxSender sender(Fast(QUrl(QStringLiteral("http://127.0.0.1:%1/write?db=q").arg(port))));
  int retries = 0;
  QObject::connect(&sender, &InfluxSender::retrying, [&](const QString&, int) { ++retries; });
  sender.Add(Points(0, 3));
  ASSERT_TRUE(WaitFor([&] { return retries >= 2; }));
  EXPECT_EQ(sender.waitingCount(), 3u);
  // Unsent gives the waiting points as one text, in order.
  EXPECT_EQ(sender.Unsent(), Points(0, 3));
}

TEST_F(InfluxSenderTest, AConfigurationErrorIsSaidOnceAndThePointsAreKept) {
  // Three 404s, then the empty script answers 204: the refusal is said once for three refused
  // requests, and the fourth request takes every point.
  FakeHttpServer server({404, 404, 404});
  InfluxSender sender(Fast(server.Url("/write?db=x")));
  std::vector<QString> said;
  QObject::connect(&sender, &InfluxSender::refused, [&](const QString& m) { said.push_back(m); });
  sender.Add(Points(0, 5));
  ASSERT_TRUE(WaitFor([&] { return server.requests().size() >= 3; }));
  ASSERT_EQ(said.size(), 1u);
  // The message quotes the status and the server's own error body.
  EXPECT_EQ(said[0].toStdString(),
            "InfluxDB refused the points (HTTP 404: {\"error\":\"database not found: \\\"x\\\"\"}); "
            "check the URL, database and token");
  EXPECT_TRUE(sender.refusedByConfiguration());
  EXPECT_EQ(sender.Unsent(), Points(0, 5));
  // Once the server takes them (the database made), they all go, in order.
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), Points(0, 5));
  EXPECT_FALSE(sender.refusedByConfiguration());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A database behind a proxy that misbehaves: a 2xx whose body never ends has
// accepted the batch (and the next batch goes), an answer that trickles in
// fails after the total time, silence after the silence time; each said by
// its cause.
TEST_F(InfluxSenderTest, HostileAnswersEndInTimeAndSayTheirCause) {
  using Hostile = test::HostileHttpServer;
  struct Case {
    Hostile::Answer answer;
    const char* reason;        // empty: every point is accepted (or refused, below)
    const char* refused = "";  // the refusal said
  };
  for (const Case& c : {
           Case{Hostile::Answer::kEndlessOk, ""},
           Case{Hostile::Answer::kTrickle, "HTTP 503"},
           Case{Hostile::Answer::kSilence, "time-out: no answer within 300 ms"},
           // Answers that never end are read only so far; a status that came
           // stands, whatever follows it.
           Case{Hostile::Answer::kHugeChunk, ""},
           Case{Hostile::Answer::kEndlessHeaders, ""},
           Case{Hostile::Answer::kEndlessHeaderLine, ""},
           Case{Hostile::Answer::kEndlessStatusLine, "the server's answer is not HTTP"},
           Case{Hostile::Answer::kEndlessUnauthorized, "", "InfluxDB refused the points (HTTP 401: xxx"},
       }) {
    SCOPED_TRACE(c.reason);
    Hostile server(c.answer);
    InfluxSender::Options o = Fast(QUrl(QString::fromStdString(server.Url("http", "/write?db=q"))));
    // A case is one of acceptance only when it expects neither a retry reason nor a refusal.
    const bool accepted = std::string(c.reason).empty() && std::string(c.refused).empty();
    // Short limits where a limit is what the case shows; where the points
    // are accepted, limits no loaded machine trips before the status line.
    o.timeout_millis = accepted ? 10000 : 300;
    o.total_millis = accepted ? 20000 : 1000;
    InfluxSender sender(o);
    std::vector<QString> reasons;
    QObject::connect(&sender, &InfluxSender::retrying, [&](const QString& r, int) { reasons.push_back(r); });
    std::vector<QString> refusals;
    QObject::connect(&sender, &InfluxSender::refused, [&](const QString& r) { refusals.push_back(r); });
    sender.Add(Points(0, 8));
    // Three outcomes: a refusal without retries, all 8 points accepted, or a retry with every
    // point still waiting.
    if (!std::string(c.refused).empty()) {
      ASSERT_TRUE(WaitFor([&] { return !refusals.empty(); }, 10000));
      EXPECT_TRUE(refusals[0].startsWith(QString::fromLatin1(c.refused))) << refusals[0].toStdString();
      EXPECT_TRUE(sender.refusedByConfiguration());
      EXPECT_EQ(sender.acceptedCount(), 0u);
      EXPECT_TRUE(reasons.empty());
    } else if (accepted) {
      ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 8; }, 10000));
      // Eight points at 4 per batch make two requests; the second shows the endless first answer
      // did not hold the queue.
      EXPECT_EQ(server.requests(), 2);
      EXPECT_TRUE(reasons.empty());
    } else {
      ASSERT_TRUE(WaitFor([&] { return !reasons.empty(); }, 10000));
      EXPECT_TRUE(reasons[0].startsWith(QString::fromLatin1(c.reason))) << reasons[0].toStdString();
      EXPECT_EQ(sender.acceptedCount(), 0u);
      EXPECT_EQ(sender.waitingCount(), 8u);
    }
  }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A kind of sender made of nothing but the shared base: batches of three
// lines POSTed as they are; a 422 refuses a batch for good (it is set aside
// and the next goes), anything else that fails is retried.
class PlainLinesSender final : public QueuedHttpSender {
 public:
  // Batches of three lines, and an unsent file named "plain-unsent-….txt" in the given folder.
  PlainLinesSender(QUrl url, std::function<std::string()> folder)
      : QueuedHttpSender(Pacing{.batch_lines = 3,
                                .batch_millis = 30,
                                .first_pause_millis = 20,
                                .longest_pause_millis = 100,
                                .unsent_folder = std::move(folder),
                                .unsent_prefix = "plain-unsent-",
                                .unsent_suffix = ".txt"},
                         nullptr),
        url_(std::move(url)) {}
  // Stop runs in the derived destructor body, while url_, batch_ and set_aside_ still exist.
  ~PlainLinesSender() override { Stop(); }

  void Add(std::string_view line) { Push(line); }
  const std::vector<std::string>& setAside() const { return set_aside_; }

 private:
  // Keeps a copy of the batch, because Refuse is given only the number of lines and must set aside
  // the exact text.
  HttpRequest Post(std::string& lines) override {
    batch_ = lines;
    return HttpRequest{.url = url_, .body = QByteArray::fromStdString(lines)};
  }
  // Only 422 is a refusal; every other failure is retried, as the 503 in the test shows.
  bool IsRefusal(int status) const override { return status == 422; }
  // Records the batch, drops its lines from the queue and schedules the next batch, so a refusal
  // does not stop the queue.
  void Refuse(int, const QByteArray&, std::size_t lines) override {
    set_aside_.push_back(batch_);
    DropBatch(lines);
    Schedule();
  }

  QUrl url_;
  std::string batch_;
  std::vector<std::string> set_aside_;
};

// Seven lines in threes: "a b c" gets 503, then 204 when sent again; "d e f" gets 422 and is set
// aside; "g" goes alone after the 30 ms batch time and gets 204 from the emptied script, making 4
// lines accepted.
TEST(QueuedHttpSender, AKindOfItsOwnGetsBatchesRetriesRefusalsAndTheUnsentFile) {
  test::EnsureCoreApplication();
  test::TempDir folder;
  // The first batch comes back busy and is sent again; the second is refused.
  FakeHttpServer server({503, 204, 422});
  PlainLinesSender sender(server.Url("/lines"), [&folder] { return folder.path().string(); });
  std::vector<QString> reasons;
  QObject::connect(&sender, &QueuedHttpSender::retrying,
                   [&](const QString& r, int) { reasons.push_back(r); });
  for (const char* line : {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g\n"}) sender.Add(line);
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(server.Accepted(), "a\nb\nc\ng\n") << "the lines after the refused batch, after the batch time";
  EXPECT_EQ(sender.setAside(), std::vector<std::string>{"d\ne\nf\n"});
  // Only the 503 brings a retry; the 422 is handled by Refuse and gives no reason.
  EXPECT_EQ(reasons, std::vector<QString>{QStringLiteral("HTTP 503")});
  EXPECT_EQ(sender.acceptedCount(), 4u);

  // With the server gone, what waits is left in the kind's own unsent file.
  sender.Hold();
  sender.Add("h\n");
  sender.Add("i\n");
  const SpillQueue::Saved saved = sender.SaveUnsent();
  EXPECT_EQ(saved.lines, 2u);
  EXPECT_TRUE(std::filesystem::path(saved.path).filename().string().starts_with("plain-unsent-"));
  EXPECT_EQ(test::ReadWholeFile(saved.path), "h\ni\n");
  EXPECT_EQ(sender.waitingCount(), 0u);
}

}  // namespace
}  // namespace quorvel
