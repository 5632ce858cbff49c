// SPDX-License-Identifier: GPL-3.0-or-later
// The window's raw capture and link health against a KISS server played by
// the test on 127.0.0.1: what the window showed is what the capture reads
// back to, one file per connection, and the health text follows the link.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <string>

#include "app/live_capture.h"
#include "decode/block_builder.h"
#include "decode/session.h"
#include "input/kiss.h"
#include "input/recording.h"
#include "tests/app/window_fixture.h"
#include "tests/input/event_wait.h"
#include "tests/input/recording_fixtures.h"
#include "ui/link_box.h"
#include "ui/link_health.h"
#include "tests/recording_loads.h"

namespace quorvel {
namespace {

using test::TestBlocks;
using testing::AsBytes;

class WindowCapture : public testing::WindowTest {
 protected:
  std::unique_ptr<MainWindow> StartWith(const std::string& more_conf) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    return Start("TCP_PORT = " + std::to_string(server_.serverPort()) + "\r\n" + more_conf);
  }

  QTcpSocket* Accept(MainWindow& w) { return AcceptLink(server_, w); }

  QStringList Captures() const {
    return QDir(program_dir_.filePath("captures")).entryList({"*.kss"}, QDir::Files, QDir::Name);
  }

  static QString Health(MainWindow& w) { return w.parts().link_health.label()->text(); }

  QTcpServer server_;
};

// The records of a capture, read back with a clock that is nowhere near the
// receive times: only the file's timestamps can give them.
std::vector<TelemetryRecord> ReadBack(const QString& path) {
  const QByteArray bytes = testing::FileBytes(path);
  ClockReading far_off;
  far_off.local = DateTime{2001, 1, 1, 0, 0, 0};
  static FixedClock clock(far_off);
  TelemetrySession session(clock);
  test::LoadKissFile(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
               session);
  std::vector<TelemetryRecord> records;
  for (std::size_t n = 1; n <= session.RecordCount(); ++n) records.push_back(session.store().record(n));
  return records;
}

void ExpectSameRecords(const std::vector<TelemetryRecord>& got, const TelemetryStore& shown, std::size_t first,
                       std::size_t count) {
  ASSERT_EQ(got.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const TelemetryRecord& s = shown.record(first + i);
    EXPECT_TRUE(got[i].rx_time == s.rx_time) << "record " << first + i;
    EXPECT_TRUE(got[i].obc_time == s.obc_time) << "record " << first + i;
    EXPECT_EQ(got[i].values, s.values) << "record " << first + i;
  }
}

TEST_F(WindowCapture, EachConnectionIsCapturedToAFileThatReadsBackToWhatWasShown) {
  auto w = StartWith("RECONNECT = 1\r\n");
  EXPECT_EQ(Health(*w), "") << "empty while the box is cleared";
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(Health(*w), "no block yet");
  EXPECT_TRUE(Captures().isEmpty()) << "a silent connection leaves no file";

  const std::vector<Bytes> first = TestBlocks(40, 6);
  for (std::size_t i = 0; i < first.size(); ++i) {
    const QByteArray wire = AsBytes(KissEncode(first[i]));
    Send(*w, peer, wire.left(qsizetype(100 * i + 1)));
    Send(*w, peer, wire.mid(qsizetype(100 * i + 1)));
    if (i == 0) {
      ASSERT_EQ(Captures().size(), 1);
      EXPECT_EQ(w->parts().message_line.text(), "capturing to " + w->parts().live.capture().currentPath());
      EXPECT_TRUE(w->parts().live.capture().currentPath().endsWith("/captures/" + Captures()[0]));
      QTest::qWait(20);  // the next arrival reads the clock anew
    }
  }
  Send(*w, peer, AsBytes(KissEncode(Bytes{1, 2, 3})));  // a short frame: kept in the capture, not decoded
  w->parts().link_health.Refresh();                     // as its one-second timer does
  EXPECT_EQ(Health(*w), "last block 0 s ago");
  const QString first_file = program_dir_.filePath("captures/" + Captures()[0]);

  // The server goes away in the middle of a frame; the link waits and comes back.
  Send(*w, peer, AsBytes(KissEncode(TestBlocks(90, 1)[0])).left(300));
  peer->disconnectFromHost();
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.reconnectPending(); }));
  w->parts().link_box.ShowLinkState();
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Peer is closing the connection");
  w->parts().link_health.Refresh();
  EXPECT_EQ(Health(*w), "reconnecting in 1 s");
  peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  const std::vector<Bytes> second = TestBlocks(60, 2);
  for (const Bytes& b : second) Send(*w, peer, AsBytes(KissEncode(b)));
  ASSERT_EQ(Captures().size(), 2) << "a file per connection";

  ASSERT_EQ(w->session().RecordCount(), 4 * (first.size() + second.size())) << "the cut frame is dropped";
  ExpectSameRecords(ReadBack(first_file), w->session().store(), 1, 4 * first.size());
  ExpectSameRecords(ReadBack(w->parts().live.capture().currentPath()), w->session().store(),
                    1 + 4 * first.size(), 4 * second.size());
  EXPECT_TRUE(w->session().store().record(1).rx_time !=
              w->session().store().record(4 * first.size()).rx_time);

  // Clearing the box during a reconnect wait stops the link for good.
  peer->disconnectFromHost();
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.reconnectPending(); }));
  w->parts().link_box.tcpClientBox()->click();
  EXPECT_EQ(w->parts().link.state(), LinkState::kClosed);
  EXPECT_EQ(Health(*w), "");
  QTest::qWait(1300);
  EXPECT_FALSE(server_.hasPendingConnections());
}

// The frames a capture holds, its timestamp frames not counted.
std::size_t CapturedFrames(const QString& path) {
  const QByteArray bytes = testing::FileBytes(path);
  KissDeframer deframer;
  std::size_t frames = 0;
  deframer.Feed(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
                [&](ByteView) { frames += deframer.command() != 9; });
  return frames;
}

// Where the message line said "capturing to" a file, it says when the
// connection ends which file was closed and how many frames it holds.
TEST_F(WindowCapture, AnEndedConnectionSaysWhichCaptureClosedAndItsFrames) {
  auto w = StartWith("RECONNECT = 1\r\n");
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(TestBlocks(5, 1)[0])));
  const QString first = w->parts().live.capture().currentPath();
  ASSERT_EQ(w->parts().message_line.text(), "capturing to " + first);
  // The server goes.
  peer->disconnectFromHost();
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.reconnectPending(); }));
  EXPECT_EQ(w->parts().message_line.text(), "capture closed: " + first + ", 1 KISS frame")
      << w->parts().message_line.text().toStdString();

  // The next connection, three blocks and a short frame, ended by the operator.
  peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  for (const Bytes& b : TestBlocks(6, 3)) Send(*w, peer, AsBytes(KissEncode(b)));
  Send(*w, peer, AsBytes(KissEncode(Bytes{1, 2, 3})));
  const QString second = w->parts().live.capture().currentPath();
  ASSERT_NE(second, first);
  w->parts().link_box.tcpClientBox()->click();
  EXPECT_EQ(w->parts().message_line.text(), "capture closed: " + second + ", 4 KISS frames")
      << w->parts().message_line.text().toStdString();
  EXPECT_EQ(CapturedFrames(first), 1u);
  EXPECT_EQ(CapturedFrames(second), 4u);
}

TEST_F(WindowCapture, ACaptureThatCannotBeWrittenIsSaidAndTheLinkGoesOn) {
  testing::PutFile(program_dir_.filePath("plain"), "x");
  auto w = StartWith("CAPTURE_PATH = plain/captures\r\n");
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(TestBlocks(5, 1)[0])));
  const QString folder = QDir(program_dir_.path()).filePath("plain/captures");
  EXPECT_TRUE(w->parts().message_line.text().startsWith("capture off: could not write " + folder + ": "))
      << w->parts().message_line.text().toStdString();
  Send(*w, peer, AsBytes(KissEncode(TestBlocks(6, 1)[0])));
  EXPECT_EQ(w->session().RecordCount(), 8u);
}

TEST_F(WindowCapture, CaptureNoWritesNothing) {
  auto w = StartWith("capture = No\r\n");
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(TestBlocks(5, 1)[0])));
  EXPECT_EQ(w->session().RecordCount(), 4u);
  EXPECT_FALSE(QDir(program_dir_.filePath("captures")).exists());
}

// A block of four housekeeping frames with these master-channel counts.
Bytes CountedBlock(std::uint8_t first_mc) {
  std::array<FrameFields, 4> frames;
  for (std::size_t f = 0; f < 4; ++f) {
    frames[f] = test::HousekeepingFrame(static_cast<std::int64_t>(f));
    frames[f].mc = static_cast<std::uint8_t>(first_mc + f);
  }
  return BuildBlock(frames);
}

TEST_F(WindowCapture, FramesLostOnTheConnectionJoinTheHealthText) {
  auto w = StartWith("RECONNECT = 1\r\n");
  w->parts().link_box.tcpClientBox()->click();
  QTcpSocket* peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  // 0..7 arrive, 8..15 never do, 16..19 arrive twice, then 21..: frame 20 lost.
  QByteArray wire;
  for (const std::uint8_t mc : {0, 4, 16, 16, 21}) wire += AsBytes(KissEncode(CountedBlock(mc)));
  Send(*w, peer, wire.left(700));
  w->parts().link_health.Refresh();
  EXPECT_EQ(Health(*w), "last block 0 s ago") << "nothing lost yet";
  Send(*w, peer, wire.mid(700));
  w->parts().link_health.Refresh();
  EXPECT_EQ(Health(*w), "last block 0 s ago \u00B7 9 transfer frames lost");
  EXPECT_EQ(w->parts().link_health.framesLost(), 9u);

  // A new connection counts afresh: the step from its predecessor's last
  // count is no loss of this one.
  peer->disconnectFromHost();
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.reconnectPending(); }));
  peer = Accept(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(CountedBlock(100))) + AsBytes(KissEncode(CountedBlock(104))));
  w->parts().link_health.Refresh();
  EXPECT_EQ(Health(*w), "last block 0 s ago");
  EXPECT_EQ(w->parts().link_health.framesLost(), 0u);
}

// After a failure the health text says why; Label2 says "Error" and gives the
// reason as its tool tip.
TEST_F(WindowCapture, TheHealthTextNamesTheReasonOfTheLastFailure) {
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "reconnecting" : "without reconnection");
    auto w = StartWith(reconnect ? "RECONNECT = 1\r\n" : "");
    server_.close();  // nobody listens there any more: the connection is refused
    w->parts().link_box.tcpClientBox()->click();
    ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.state() == LinkState::kError; }));
    ASSERT_EQ(w->parts().link.lastError(), "Connection refused");
    w->parts().link_health.Refresh();
    EXPECT_EQ(Health(*w), reconnect ? "reconnecting in 1 s: Connection refused" : "link down: Connection refused");
    w->parts().link_box.ShowLinkState();
    EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Error");
    EXPECT_EQ(w->parts().link_box.stateLabel()->toolTip(), "Connection refused");
    w->parts().link_box.tcpClientBox()->click();
    EXPECT_EQ(Health(*w), "");
  }
}

TEST(LinkHealthText, OneTextAtATimeInOrder) {
  struct Case {
    LinkHealthFacts facts;
    const char* text;
  };
  const Case cases[] = {
      {{.on = false, .reconnect_seconds_left = 3, .connected = true, .seconds_since_last_block = 2}, ""},
      {{.on = true, .reconnect_seconds_left = 3, .connected = false, .seconds_since_last_block = 2},
       "reconnecting in 3 s"},
      {{.on = true, .reconnect_seconds_left = {}, .connected = true, .seconds_since_last_block = 12},
       "last block 12 s ago"},
      {{.on = true, .reconnect_seconds_left = {}, .connected = true, .seconds_since_last_block = {}},
       "no block yet"},
      {{.on = true, .reconnect_seconds_left = {}, .connected = false, .seconds_since_last_block = {}}, ""},
      // InfluxDB points waiting are added to whatever the link says.
      {{.on = true, .reconnect_seconds_left = 5, .waiting = {{"InfluxDB", 7}}},
       "reconnecting in 5 s \u00B7 InfluxDB: 7 waiting"},
      {{.on = true, .connected = true, .seconds_since_last_block = 1, .waiting = {{"InfluxDB", 1}}},
       "last block 1 s ago \u00B7 InfluxDB: 1 waiting"},
      {{.on = true, .connected = false, .waiting = {{"InfluxDB", 3}}}, "InfluxDB: 3 waiting"},
      {{.on = false, .waiting = {{"InfluxDB", 3}}}, ""},
      {{.on = true,
        .connected = true,
        .seconds_since_last_block = 2,
        .waiting = {{"InfluxDB", 4}, {"SatNOGS", 9}}},
       "last block 2 s ago \u00B7 InfluxDB: 4 waiting \u00B7 SatNOGS: 9 waiting"},
      {{.on = true, .connected = true, .waiting = {{"InfluxDB", 0}, {"SatNOGS", 1}}},
       "no block yet \u00B7 SatNOGS: 1 waiting"},
      // Any server an output sends to is named as the output names it, in
      // the order the outputs were added.
      {{.on = true, .connected = true, .waiting = {{"SatNOGS", 2}, {"InfluxDB", 0}, {"Archive", 5}}},
       "no block yet \u00B7 SatNOGS: 2 waiting \u00B7 Archive: 5 waiting"},
      // Frames lost on the connection follow the link's text, before InfluxDB.
      {{.on = true,
        .connected = true,
        .seconds_since_last_block = 2,
        .frames_lost = 5,
        .waiting = {{"InfluxDB", 1}}},
       "last block 2 s ago \u00B7 5 transfer frames lost \u00B7 InfluxDB: 1 waiting"},
      {{.on = true, .reconnect_seconds_left = 4, .frames_lost = 1},
       "reconnecting in 4 s \u00B7 1 transfer frame lost"},
      {{.on = true, .connected = true, .seconds_since_last_block = 0, .frames_lost = 0},
       "last block 0 s ago"},
      // After a failure, its reason; a failed link that stays down says so
      // before when the last block came.
      {{.on = true, .reconnect_seconds_left = 3, .failure = "Connection refused"},
       "reconnecting in 3 s: Connection refused"},
      {{.on = true, .seconds_since_last_block = 40, .failure = "Connection refused"},
       "link down: Connection refused"},
      {{.on = true,
        .reconnect_seconds_left = 2,
        .frames_lost = 3,
        .waiting = {{"InfluxDB", 1}},
        .failure = "The connection was reset by the remote host"},
       "reconnecting in 2 s: The connection was reset by the remote host \u00B7 3 transfer frames lost "
       "\u00B7 InfluxDB: 1 waiting"},
      {{.on = false, .failure = "Connection refused"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkHealthText(c.facts), QString::fromUtf8(c.text));
}

}  // namespace
}  // namespace quorvel
