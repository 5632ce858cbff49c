// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/sids_sender.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/frame_list_reader.h"
#include "tests/free_port.h"
#include "tests/hostile_http_server.h"
#include "tests/input/event_wait.h"
#include "tests/temp_files.h"

namespace quorvel::sids_sender_test {
namespace {

using test::WaitFor;

// An HTTP/1.1 server on 127.0.0.1 that keeps connections open, keeps every
// request's exact bytes, and answers each with the next status of its script
// (201 once the script is used up; 0 leaves that request without an answer).
class FakeSidsServer {
 public:
  // Listens on port 0, so the system picks a free port, which Url() reads back. Each socket gets
  // its own buffer, shared with its readyRead handler. OnData runs in a loop so that requests
  // arriving together in one read are each answered, and a disconnected socket deletes itself
  // later.
  explicit FakeSidsServer(std::deque<int> script = {}) : script_(std::move(script)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections_;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          while (OnData(s, *buffer)) {
          }
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server_.serverPort())); }

  struct Request {
    QByteArray raw;   // head and body as sent
    QByteArray body;
    int answered = 0;
  };
  const std::vector<Request>& requests() const { return requests_; }
  std::vector<QByteArray> AcceptedBodies() const {
    std::vector<QByteArray> out;
    for (const Request& r : requests_) {
      // Only 2xx answers count. Requests left unanswered (status 0) and refused ones are kept in
      // requests() but not returned here.
      if (r.answered / 100 == 2) out.push_back(r.body);
    }
    return out;
  }
  int connections() const { return connections_; }

 private:
  // Takes one whole request off the front of `buffer`; false when none is whole yet.
  bool OnData(QTcpSocket* s, QByteArray& buffer) {
    // Takes the Content-Length case-insensitively, and mid(15) skips the 15 characters of
    // "content-length:". A head without one means a body of length 0.
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0) return false;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(head_end).split('\n')) {
      const QByteArray lower = line.trimmed().toLower();
      if (lower.startsWith("content-length:")) length = lower.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < head_end + 4 + length) return false;
    Request r;
    r.raw = buffer.left(head_end + 4 + length);
    r.body = buffer.mid(head_end + 4, length);
    buffer.remove(0, head_end + 4 + length);
    // An entry of 0 is still taken from the script and recorded, so requests() counts requests
    // that got no reply.
    r.answered = script_.empty() ? 201 : script_.front();
    if (!script_.empty()) script_.pop_front();
    if (r.answered != 0) {
      // Refusals carry a two-line body, so the tests can show that only its first line reaches the
      // sender's message.
      const QByteArray body = r.answered / 100 == 2 ? QByteArray() : QByteArray("Bad frame: not ours\nmore detail\n");
      s->write("HTTP/1.1 " + QByteArray::number(r.answered) + " X\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    requests_.push_back(r);
    return true;
  }

  QTcpServer server_;
  std::deque<int> script_;
  std::vector<Request> requests_;
  int connections_ = 0;
};

SidsStation Station(double latitude, double longitude, std::string callsign = "DL1ABC/P") {
  return SidsStation{.norad_id = 98765, .callsign = std::move(callsign), .latitude = latitude, .longitude = longitude};
}

// Pauses of 10 ms doubling up to 40 ms and a 300 ms time-out keep retries in the tens of
// milliseconds. The unsent folder is set, as a callable returning the path, only when a folder is
// given.
SidsSender::Options Quick(const FakeSidsServer& server, SidsStation station, const std::string& folder = {}) {
  SidsSender::Options o;
  o.url = server.Url();
  o.station = std::move(station);
  o.first_pause_millis = 10;
  o.longest_pause_millis = 40;
  o.timeout_millis = 300;
  if (!folder.empty()) o.unsent_folder = [folder] { return folder; };
  return o;
}

class SidsSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under a UTC+14 zone any timestamp formatted in local time would differ from the expected UTC
    // text; tzset makes the new TZ take effect.
    setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: the timestamps must not follow it
    tzset();
    test::EnsureCoreApplication();
  }
};

constexpr UnixMillis kMs{std::chrono::milliseconds(1797156902250)};  // 2026-12-13T10:15:02.250Z

TEST_F(SidsSenderTest, RequestBytesAreExactOnBothSidesOfZeroOverOneConnection) {
  FakeSidsServer server;
  // The live link's deframer has undone the escapes: FEND and FESC are data.
  const Bytes frame = {0xC0, 0xDB, 0x00, 0xab, 0x7f, 0xdc, 0xdd};
  {
    // Each sender lives in its own block, so the first is destroyed before the second opens its
    // connection. The server therefore sees two connections and three requests.
    SidsSender sender(Quick(server, Station(-33.8688, 151.2093)));
    sender.Add(kMs, frame);
    ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 1; }));
  }
  {
    SidsSender sender(Quick(server, Station(52.5, -0.1275, "OK1 XYZ")));
    sender.Add(InstantOfStamp(915246245007), frame);
    sender.Add(InstantOfStamp(915246245008), Bytes{0x01});
    ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 2; }));
    EXPECT_EQ(server.connections(), 2) << "one kept-alive connection per sender";
  }
  ASSERT_EQ(server.requests().size(), 3u);
  const QByteArray raw = server.requests()[0].raw;
  EXPECT_TRUE(raw.startsWith("POST /api/telemetry/ HTTP/1.1\r\n")) << raw.toStdString();
  EXPECT_TRUE(raw.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n")) << raw.toStdString();
  // Fields come in a fixed order and are form-encoded: '/' becomes %2F, ':' becomes %3A and a
  // blank becomes '+'. Coordinates take six decimals and a hemisphere letter in place of the sign:
  // -33.8688 becomes 33.868800S, and -0.1275 becomes 0.127500W.
  EXPECT_EQ(server.requests()[0].body.toStdString(),
            "noradID=98765&source=DL1ABC%2FP&timestamp=2026-12-13T10%3A15%3A02.250Z&frame=C0DB00AB7FDCDD"
            "&locator=longLat&longitude=151.209300E&latitude=33.868800S");
  EXPECT_EQ(server.requests()[1].body.toStdString(),
            "noradID=98765&source=OK1+XYZ&timestamp=1999-01-02T03%3A04%3A05.007Z&frame=C0DB00AB7FDCDD"
            "&locator=longLat&longitude=0.127500W&latitude=52.500000N");
  EXPECT_TRUE(server.requests()[2].body.contains("&timestamp=1999-01-02T03%3A04%3A05.008Z&frame=01&"));
}

TEST_F(SidsSenderTest, FrameLongerThanABlockIsSentWhole) {
  FakeSidsServer server;
  SidsSender sender(Quick(server, Station(0, 0)));
  // A 700-byte frame ending in 0xC0 must arrive as one hex string of 1400 characters, with the
  // final C0 included.
  Bytes frame(700, 0x5A);
  frame.back() = 0xC0;
  sender.Add(kMs, frame);
  ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 1; }));
  std::string hex;
  for (int i = 0; i < 699; ++i) hex += "5A";
  const std::string body = server.requests()[0].body.toStdString();
  EXPECT_NE(body.find("&frame=" + hex + "C0&"), std::string::npos);
  // Zero coordinates are written as E and N.
  EXPECT_NE(body.find("&longitude=0.000000E&latitude=0.000000N"), std::string::npos) << body;
}

TEST_F(SidsSenderTest, BusyServerGetsEveryFrameOnceInOrderWithDoublingPauses) {
  // The first three requests get 503. Each retry pause doubles from first_pause_millis and stops
  // at longest_pause_millis, giving 10, 20 and 40 ms. The server therefore sees 4 accepted
  // requests plus 3 refused ones, 7 in all.
  FakeSidsServer server({503, 503, 503});
  SidsSender sender(Quick(server, Station(1, 1)));
  std::vector<int> pauses;
  QObject::connect(&sender, &SidsSender::retrying, [&](const QString&, int ms) { pauses.push_back(ms); });
  for (std::uint64_t i = 0; i < 4; ++i) sender.Add(kMs + std::chrono::milliseconds(i), Bytes{static_cast<std::uint8_t>(i)});
  ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 4; }));
  EXPECT_EQ(pauses, (std::vector<int>{10, 20, 40}));
  const auto accepted = server.AcceptedBodies();
  ASSERT_EQ(accepted.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Each frame is one byte i, sent as "0i" in hex. Bodies accepted in order show that the frame
    // held back by the 503s was retried and not skipped.
    EXPECT_TRUE(accepted[i].contains("&frame=0" + QByteArray::number(int(i)) + "&")) << accepted[i].toStdString();
  }
  EXPECT_EQ(server.requests().size(), 7u);
  EXPECT_EQ(sender.waitingCount(), 0u);
}

TEST_F(SidsSenderTest, RefusedFramesAreToldOncePerStatusAndReadBackFromTheUnsentFile) {
  test::TempDir dir;
  // Frame 0 gets 400, frame 1 gets 201, frames 2 and 3 get 400 and 404, and frame 4 gets 429 and
  // is then accepted with the default 201. A 429 is retried, while 400 and 404 are refused. Two
  // frames refused with 400 are reported only once.
  FakeSidsServer server({400, 201, 400, 404, 429});
  SidsSender sender(Quick(server, Station(1, 1), dir.path().string()));
  std::vector<QString> told;
  QObject::connect(&sender, &SidsSender::refused, [&](const QString& m) { told.push_back(m); });
  const std::vector<Bytes> frames = {{0xC0, 0x01}, {0x02}, {0xDB, 0x03}, {0x04}, {0x05}};
  for (std::size_t i = 0; i < frames.size(); ++i) sender.Add(kMs + std::chrono::milliseconds(1000 * i), frames[i]);
  ASSERT_TRUE(WaitFor([&] { return sender.waitingCount() == 0; }));
  EXPECT_EQ(sender.acceptedCount(), 2u);  // frame 1, and frame 4 after its 429
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[0].contains("HTTP 400: Bad frame: not ours")) << told[0].toStdString();
  EXPECT_FALSE(told[0].contains("more detail"));
  EXPECT_TRUE(told[1].contains("HTTP 404")) << told[1].toStdString();

  // The three refused frames, 0, 2 and 3, go to one file in the given folder, and lost stays 0.
  const SidsSender::Saved saved = sender.SaveUnsent();
  ASSERT_FALSE(saved.path.empty());
  EXPECT_EQ(saved.frames, 3u);
  EXPECT_EQ(saved.lost, 0u);
  EXPECT_EQ(std::filesystem::path(saved.path).parent_path(), dir.path());
  EXPECT_TRUE(std::filesystem::path(saved.path).filename().string().starts_with("quorvel-sids-unsent-"));

  std::vector<std::pair<UnixMillis, Bytes>> read;
  // The unsent file is in frame-list form, one "UTC time|HEX" line per frame. The sender's own
  // frame-list reader must recover each receive time and frame exactly.
  FrameListReader reader([&](const Frame& f) { read.emplace_back(*f.received_at, Bytes(f.data.begin(), f.data.end())); });
  const std::string text = test::ReadWholeFile(saved.path);
  reader.Feed(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  reader.Finish();
  const std::vector<std::pair<UnixMillis, Bytes>> expected = {
      {kMs, frames[0]}, {kMs + std::chrono::milliseconds(2000), frames[2]}, {kMs + std::chrono::milliseconds(3000), frames[3]}};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(text.substr(0, 30), "2026-12-13T10:15:02.250Z|C001\n");
}

TEST_F(SidsSenderTest, ServerThatNeverAnswersTripsTheTimeOutAndLosesNothing) {
  test::TempDir dir;
  {
    // Silent twice, then answering: every frame arrives, once, in order.
    FakeSidsServer server({0, 0});
    SidsSender sender(Quick(server, Station(1, 1)));
    QString reason;
    QObject::connect(&sender, &SidsSender::retrying, [&](const QString& r, int) { reason = r; });
    sender.Add(kMs, Bytes{0xAA});
    sender.Add(kMs + std::chrono::milliseconds(1), Bytes{0xBB});
    ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 2; }));
    EXPECT_FALSE(reason.isEmpty());
    const auto accepted = server.AcceptedBodies();
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_TRUE(accepted[0].contains("frame=AA"));
    EXPECT_TRUE(accepted[1].contains("frame=BB"));
  }
  {
    // Never answering: the frames are all in the unsent file at the end.
    std::deque<int> silence(100, 0);
    FakeSidsServer server(silence);
    SidsSender sender(Quick(server, Station(1, 1), dir.path().string()));
    int retries = 0;
    QObject::connect(&sender, &SidsSender::retrying, [&](const QString&, int) { ++retries; });
    sender.Add(kMs, Bytes{0xAA});
    sender.Add(kMs + std::chrono::milliseconds(1), Bytes{0xBB});
    // After two retries both frames are still waiting. SaveUnsent writes them in order with their
    // own millisecond times, .250 and .251.
    ASSERT_TRUE(WaitFor([&] { return retries >= 2; }));
    EXPECT_EQ(sender.waitingCount(), 2u);
    const SidsSender::Saved saved = sender.SaveUnsent();
    EXPECT_EQ(saved.frames, 2u);
    EXPECT_EQ(test::ReadWholeFile(saved.path), "2026-12-13T10:15:02.250Z|AA\n2026-12-13T10:15:02.251Z|BB\n");
  }
}

// Servers that misbehave hold no frame up for ever and fill no memory: a 2xx
// counts once its status line is in, however long its body goes on; an
// answer that trickles fails after the total time; and each failure says
// its own cause rather than one word for all.
TEST_F(SidsSenderTest, HostileAnswersEndInTimeAndSayTheirCause) {
  using Hostile = test::HostileHttpServer;
  struct Case {
    Hostile::Answer answer;
    const char* scheme;
    bool nobody_listens;
    const char* reason;        // empty: both frames are accepted (or refused, below)
    const char* refused = "";  // the refusal said, both frames refused
  };
  // Cases with an empty reason and an empty refusal expect both frames accepted. Those with a
  // reason expect a retry whose reason starts with it, and those with a refusal expect a single
  // refusal message.
  for (const Case& c : {
           Case{Hostile::Answer::kEndlessOk, "http", false, ""},
           Case{Hostile::Answer::kSilence, "http", false, "time-out: no answer within 500 ms"},
           Case{Hostile::Answer::kSilence, "https", false, "time-out: no TLS handshake within 500 ms"},
           Case{Hostile::Answer::kTrickle, "http", false, "HTTP 503"},
           Case{Hostile::Answer::kReset, "http", false, "connection closed or reset by the server"},
           Case{Hostile::Answer::kCreated, "http", true, "connection refused"},
           // Answers that never end are read only so far; a status that came
           // stands, whatever follows it.
           Case{Hostile::Answer::kHugeChunk, "http", false, ""},
           Case{Hostile::Answer::kEndlessHeaders, "http", false, ""},
           Case{Hostile::Answer::kEndlessHeaderLine, "http", false, ""},
           Case{Hostile::Answer::kEndlessStatusLine, "http", false, "the server's answer is not HTTP"},
           Case{Hostile::Answer::kEndlessUnauthorized, "http", false, "",
                "SatNOGS DB refused a frame (HTTP 401: xxx"},
       }) {
    Hostile server(c.answer);
    // RefusedPort supplies a local port where nothing listens, which is used only for the case
    // whose URL points at it.
    const test::RefusedPort refused;
    SCOPED_TRACE(testing::Message() << c.scheme << " " << static_cast<int>(c.answer) << " " << c.reason);
    const bool accepted = std::string(c.reason).empty() && std::string(c.refused).empty();
    SidsSender::Options o;
    o.url = QUrl(QString::fromStdString(
        c.nobody_listens ? "http://127.0.0.1:" + std::to_string(refused.port()) + "/api/telemetry/"
                         : server.Url(c.scheme, "/api/telemetry/")));
    o.station = Station(1, 1);
    o.first_pause_millis = 10;
    o.longest_pause_millis = 40;
    // Short limits where a limit is what the case shows; where the answers
    // are accepted, limits no loaded machine trips before the status line.
    o.timeout_millis = accepted ? 10000 : 500;
    o.total_millis = accepted ? 20000 : 1500;
    SidsSender sender(o);
    std::vector<QString> reasons;
    QObject::connect(&sender, &SidsSender::retrying, [&](const QString& r, int) { reasons.push_back(r); });
    std::vector<QString> refusals;
    QObject::connect(&sender, &SidsSender::refused, [&](const QString& r) { refusals.push_back(r); });
    sender.Add(kMs, Bytes{0xAA});
    sender.Add(kMs + std::chrono::milliseconds(1), Bytes{0xBB});
    if (!std::string(c.refused).empty()) {
      // A refusal case ends once the server has seen both requests and the sender is idle. Both
      // frames share one status, so only one refusal is reported, and nothing is retried.
      ASSERT_TRUE(WaitFor([&] { return server.requests() == 2 && !sender.sending(); }, 10000));
      ASSERT_EQ(refusals.size(), 1u);
      EXPECT_TRUE(refusals[0].startsWith(QString::fromLatin1(c.refused))) << refusals[0].toStdString();
      EXPECT_EQ(sender.acceptedCount(), 0u);
      EXPECT_TRUE(reasons.empty());
    } else if (accepted) {
      ASSERT_TRUE(WaitFor([&] { return sender.acceptedCount() == 2; }, 10000));
      EXPECT_EQ(server.requests(), 2);
      EXPECT_TRUE(reasons.empty());
    } else {
      ASSERT_TRUE(WaitFor([&] { return !reasons.empty(); }, 10000));
      EXPECT_TRUE(reasons[0].startsWith(QString::fromLatin1(c.reason))) << reasons[0].toStdString();
      EXPECT_EQ(sender.acceptedCount(), 0u);
      EXPECT_EQ(sender.waitingCount(), 2u);
    }
  }
}

// A live arrival: its data frames (short ones too) share the arrival's
// receive time, other commands are not frames of the satellite. With nothing
// refused, the queue's own file becomes the unsent file; it holds exactly the
// frames not accepted, whether they waited in memory or on disk.
TEST_F(SidsSenderTest, ArrivalsNotAcceptedAreSavedAsTheyWaitedInMemoryOrOnDisk) {
  struct Case {
    std::size_t memory_limit;
    bool flush_in_background;
  };
  // Each limit is tried with and without background flushing. A limit of 300 bytes is too small
  // for 40 frames of 40 or 2 bytes each, so the queue spills to disk; a limit of 1 MiB never
  // spills.
  for (const Case c : {Case{1 << 20, false}, Case{300, false}, Case{1 << 20, true}, Case{300, true}}) {
    const std::size_t memory_limit = c.memory_limit;
    SCOPED_TRACE(testing::Message() << memory_limit << (c.flush_in_background ? ", flushed in the background" : ""));
    test::TempDir dir;
    FakeSidsServer server(std::deque<int>(1000, 0));  // silent: nothing is accepted
    SidsSender::Options options = Quick(server, Station(1, 1), dir.path().string());
    options.memory_limit = memory_limit;
    options.flush_in_background = c.flush_in_background;
    SidsSender sender(options);
    std::string expected;
    for (std::uint64_t a = 0; a < 20; ++a) {
      RawArrival arrival;
      arrival.received_at = kMs + std::chrono::milliseconds(250 * a);
      arrival.Add(0, Bytes(40, static_cast<std::uint8_t>(a)));
      // Command 0 marks a KISS data frame. Command 6 is dropped, so 20 arrivals give 40 frames,
      // two of them sharing each arrival's time.
      arrival.Add(6, Bytes{0x01});  // a KISS command, not a frame
      arrival.Add(0, Bytes{0xC0, static_cast<std::uint8_t>(a)});
      sender.Add(arrival);
      expected += FrameListLine(arrival.received_at, Bytes(40, static_cast<std::uint8_t>(a)));
      expected += FrameListLine(arrival.received_at, Bytes{0xC0, static_cast<std::uint8_t>(a)});
    }
    EXPECT_EQ(sender.waitingCount(), 40u);
    EXPECT_EQ(sender.queue().spilled(), memory_limit < 1000);
    const SidsSender::Saved saved = sender.SaveUnsent();
    EXPECT_EQ(saved.frames, 40u);
    EXPECT_EQ(saved.lost, 0u);
    // The file must match the frame-list lines in the order the frames were added, whether they
    // waited in memory or on disk.
    EXPECT_EQ(test::ReadWholeFile(saved.path), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "one unsent file, no other";
    EXPECT_EQ(sender.waitingCount(), 0u);
    // The save empties the queue, so a second save writes no file and returns an empty path.
    EXPECT_EQ(sender.SaveUnsent().path, "") << "afresh: nothing waits";
  }
}

TEST(SidsSettings, AreCheckedAsTheOperatorWroteThem) {
  const SidsSettingNames names{"--norad", "--callsign", "--latitude", "--longitude"};
  SidsStation s;
  // nullopt means the settings were accepted and written into `s`. The bounds -90 and 180 are
  // inclusive.
  EXPECT_FALSE(ParseSidsStation("43017", "DL1ABC/P", "-90", "180", names, s).has_value());
  EXPECT_EQ(s.norad_id, 43017u);
  EXPECT_EQ(s.latitude, -90);
  struct Case {
    const char *norad, *call, *lat, *lon, *named;
  };
  // Each bad value must name its own setting first. A zero, negative, fractional or empty NORAD ID
  // is refused, as is an empty callsign. A latitude past 90, NaN or with a decimal comma is
  // refused, and so is a longitude past -180 or an infinite one.
  for (const Case& c : std::vector<Case>{{"0", "X", "0", "0", "--norad"},
                                         {"-5", "X", "0", "0", "--norad"},
                                         {"12.5", "X", "0", "0", "--norad"},
                                         {"", "X", "0", "0", "--norad"},
                                         {"1", "", "0", "0", "--callsign"},
                                         {"1", "X", "90.0001", "0", "--latitude"},
                                         {"1", "X", "nan", "0", "--latitude"},
                                         {"1", "X", "48,5", "0", "--latitude"},
                                         {"1", "X", "0", "-180.5", "--longitude"},
                                         {"1", "X", "0", "inf", "--longitude"}}) {
    const auto why = ParseSidsStation(c.norad, c.call, c.lat, c.lon, names, s);
    ASSERT_TRUE(why.has_value()) << c.norad << " " << c.lat << " " << c.lon;
    EXPECT_TRUE(why->starts_with(c.named)) << *why;
  }
}

}  // namespace
}  // namespace quorvel::sids_sender_test
