// SPDX-License-Identifier: GPL-3.0-or-later
// The "TCP client" box, Timer1, the state text and the lamp, and live blocks
// reaching the panel, against a KISS server played by the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <string>

#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/live_sids.h"
#include "decode/block_builder.h"
#include "decode/value_text.h"
#include "input/kiss.h"
#include "input/kiss_file_reader.h"
#include "output/sids_sender.h"
#include "input/recording.h"
#include "tests/app/qt_file_bytes.h"
#include "tests/app/window_fixture.h"
#include "tests/input/event_wait.h"
#include "tests/input/recording_fixtures.h"
#include "tests/tools/fake_sids.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/link_health.h"
#include "ui/record_navigator.h"
#include "tests/decode/decode_test_support.h"

namespace quorvel {
namespace {

using test::kTagChannel;
using test::TestBlock;
using testing::AsBytes;

// Lamp colours the tests expect: grey before any link state is shown, yellow while the peer is
// closing, green when connected, red after an error.
const QColor kGrey(192, 192, 192), kYellow(255, 255, 0), kGreen(0, 255, 0), kRed(255, 0, 0);

// A block whose first frame only is housekeeping, tagged with `tag`.
Bytes OneRecordBlock(int tag) {
  // Each of the four frames gets its own counter 0..3, and only frame 0 carries `tag`, so the
  // single record's tag channel reads back as that number (a tag of 7 shows "7" in the panel).
  std::array<FrameFields, 4> frames{};
  for (int i = 0; i < 4; ++i) {
    frames[i].mc = static_cast<std::uint8_t>(i);
    frames[i].apid = i == 0 ? 0 : 1;
  }
  frames[0].raw[kTagChannel] = tag;
  return BuildBlock(frames);
}

// Each test owns its own server_. Listen() must run before StartFor(server_.serverPort()), because
// the port is only known once the server listens.
class WindowLink : public testing::WindowTest {
 protected:
  // A window whose conf.ini points the link at the test's server.
  std::unique_ptr<MainWindow> StartFor(quint16 port) {
    const std::string conf = "TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(port) + "\r\n";
    auto w = Start(conf);
    // Before the box is ticked, the state label shows the configured address as "[host:port]".
    EXPECT_EQ(w->parts().link_box.stateLabel()->text(), QString("[127.0.0.1:%1]").arg(port));
    return w;
  }

  void Listen() {
    // Port 0 lets the system pick a free port, which the tests read back through serverPort().
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0)) << server_.errorString().toStdString();
  }

  // Ticks "TCP client" and takes the connection on the server's side.
  QTcpSocket* Tick(MainWindow& w) {
    // click() toggles the box, so calling Tick on a ticked box would clear it; the tests clear the
    // box with their own click before ticking it again. AcceptLink may return nullptr, which is
    // why every caller asserts the peer is not null.
    w.parts().link_box.tcpClientBox()->click();
    EXPECT_TRUE(w.parts().link_box.tcpClientBox()->isChecked());
    return AcceptLink(server_, w);
  }

  // The lamp's colour is the Window role of its palette, so Lamp() reads exactly what the tests
  // compare against kGrey, kYellow, kGreen and kRed.
  static QColor Lamp(MainWindow& w) { return w.parts().link_box.lamp()->palette().color(QPalette::Window); }

  // Text of the panel's value box for channel k, as the operator sees it.
  QString Shown(MainWindow& w, ChannelIndex k) const { return w.parts().panel.valueBox(k)->text(); }
  // Builds the expected panel text for record n (counted from 1) with the panel's own definition
  // and decimal separator, so comparisons do not depend on number formatting.
  static QString Display(MainWindow& w, std::size_t n, ChannelIndex k) {
    const double v = w.session().store().record(n).values[static_cast<std::size_t>(k)];
    return QString::fromStdString(w.parts().panel.definition().DisplayText(k, v, w.parts().panel.decimalSeparator()));
  }

  QTcpServer server_;
};

TEST_F(WindowLink, EveryBlockArrivesWhereverTheStreamIsCut) {
  Listen();
  auto w = StartFor(server_.serverPort());
  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);

  // Blocks that need both escapes (their frame counters hold FEND and FESC).
  std::vector<Bytes> sent;
  // The length of one encoded block sets how many cut positions are tried: a probe of N bytes
  // gives N-1 blocks, each split once.
  const Bytes probe = KissEncode(TestBlock(0));
  // One frame per cut position, each frame in two arrivals cut there...
  for (std::size_t cut = 1; cut < probe.size(); ++cut) {
    // The counter argument cycles through 0..15, so the blocks differ and successive frames
    // contain different escape bytes.
    sent.push_back(TestBlock(unsigned(cut % 16)));
    const QByteArray bytes = AsBytes(KissEncode(sent.back()));
    // Escapes make frames differ in length by a few bytes.
    const qsizetype at = std::min(qsizetype(cut), bytes.size() - 1);
    Send(*w, peer, bytes.left(at));
    Send(*w, peer, bytes.mid(at));
    // Each TestBlock yields four records, so after k blocks the window must hold 4k records; a
    // block lost at any cut fails the loop at that cut.
    ASSERT_EQ(w->session().RecordCount(), 4 * sent.size()) << "cut at " << at;
  }
  // ...then several frames, and the start of the next, in one arrival.
  QByteArray several;
  for (unsigned i = 0; i < 5; ++i) {
    sent.push_back(TestBlock(100 + i));
    several += AsBytes(KissEncode(sent.back()));
  }
  const QByteArray last = AsBytes(KissEncode(TestBlock(200)));
  // Five whole frames plus the first 300 bytes of a sixth arrive at once. The partial frame must
  // not count yet, which the next line checks.
  Send(*w, peer, several + last.left(300));
  EXPECT_EQ(w->session().RecordCount(), 4 * sent.size());
  sent.push_back(TestBlock(200));
  Send(*w, peer, last.mid(300));

  // A reference session ingests the raw blocks directly, with no KISS framing. Equal values record
  // by record show the framing neither lost nor changed any byte.
  TelemetrySession reference;
  for (const Bytes& block : sent) reference.Ingest(block);
  const std::size_t count = reference.RecordCount();
  ASSERT_EQ(w->session().RecordCount(), count);
  for (std::size_t n = 1; n <= count; ++n)
    ASSERT_EQ(w->session().store().record(n).values, reference.store().record(n).values) << n;
  // After the last arrival: the newest record in the panel, the scroll
  // position left where it was.
  EXPECT_EQ(Shown(*w, kTagChannel), Display(*w, count, kTagChannel));
  // The counter stays at #1 while the maximum grows to the record count: new arrivals do not move
  // the navigator.
  EXPECT_EQ(w->parts().navigator.counter()->text(), QString("#1 / %1").arg(count));
  EXPECT_EQ(w->parts().navigator.scrollBar()->maximum(), int(count));
  EXPECT_EQ(w->parts().chart.rowCount(), count);
  // The statistics list gains one entry per block, not per record.
  EXPECT_EQ(w->parts().panel.statisticsList()->count(), int(sent.size()));
  EXPECT_EQ(w->session().BlockCount(), static_cast<std::int64_t>(sent.size()));
}

TEST_F(WindowLink, ArrivalWithThePanelScrolledBackShowsTheNewestRecord) {
  Listen();
  auto w = StartFor(server_.serverPort());
  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  // Forty records from a file, the panel stepped back to record 5, TRX #1 signal strength charted.
  Choose(PutData("pass.kss", AsBytes(test::KissRecording(test::TestBlocks(1, 10)))));
  w->parts().menus.openKissFile()->trigger();
  w->parts().navigator.scrollBar()->setValue(5);
  w->parts().selection.SelectChannel(test::Channel("TRX #1 signal strength (S)"));

  // One live record tagged 41 makes it the 41st record overall.
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(41))));
  // The navigator stays on #5, yet the panel shows the newest record's tag, and the charted
  // channel and its title survive the arrival.
  EXPECT_EQ(w->parts().navigator.counter()->text(), "#5 / 41");
  EXPECT_EQ(w->parts().navigator.position(), 5);
  EXPECT_EQ(w->parts().navigator.scrollBar()->maximum(), 41);
  EXPECT_EQ(Shown(*w, kTagChannel), "41");
  EXPECT_EQ(w->parts().selection.SelectedChannel(), test::Channel("TRX #1 signal strength (S)"));
  EXPECT_TRUE(
      w->parts().chart.frame()->title().startsWith(w->parts().panel.option(test::Channel("TRX #1 signal strength (S)"))->text()));
  EXPECT_EQ(w->parts().chart.rowCount(), 41u);
}

TEST_F(WindowLink, RefusedConnectionShowsErrorInRedUntilTheBoxIsCleared) {
  Listen();
  const quint16 port = server_.serverPort();
  // Closing the listener frees the port, so a connection to it is refused.
  server_.close();  // nobody listens there any more
  auto w = StartFor(port);
  EXPECT_EQ(Lamp(*w), kGrey);
  EXPECT_FALSE(w->parts().link_box.pollTimer()->isActive());

  w->parts().link_box.tcpClientBox()->click();
  EXPECT_TRUE(w->parts().link_box.pollTimer()->isActive());
  // The timer polls once a second, so the 3000 ms wait below allows about three ticks to write
  // "Error".
  EXPECT_EQ(w->parts().link_box.pollTimer()->interval(), 1000);
  // Label2 keeps the link text until the timer first writes into it.
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), QString("[127.0.0.1:%1]").arg(port));
  EXPECT_EQ(w->parts().link_box.stateLabel()->toolTip(), w->parts().link_box.stateLabel()->text());
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link_box.stateLabel()->text() == "Error"; }, 3000))
      << w->parts().link_box.stateLabel()->text().toStdString();
  EXPECT_EQ(Lamp(*w), kRed);
  EXPECT_FALSE(
      w->parts().link_box.stateLabel()->toolTip().isEmpty());  // the reason, for the operator who asks

  // No reconnection: the link stays failed while the box stays ticked.
  ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, port));
  QTest::qWait(300);
  // After 300 ms with no pending connection, the test concludes that no reconnect was attempted
  // while the box stayed ticked.
  EXPECT_FALSE(server_.hasPendingConnections());
  EXPECT_EQ(w->parts().link.state(), LinkState::kError);

  // Clearing the box closes the link and stops the timer; the text and lamp stay.
  w->parts().link_box.tcpClientBox()->click();
  EXPECT_FALSE(w->parts().link_box.tcpClientBox()->isChecked());
  EXPECT_FALSE(w->parts().link_box.pollTimer()->isActive());
  EXPECT_EQ(w->parts().link.state(), LinkState::kClosed);
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Error");
  EXPECT_EQ(Lamp(*w), kRed);

  // Ticked again, it connects to the server that is there now.
  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  // Calling ShowLinkState directly stands in for the next timer tick, so the test need not wait up
  // to a second.
  w->parts().link_box.ShowLinkState();  // what the next timer tick shows
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Connected");
  EXPECT_EQ(Lamp(*w), kGreen);
  EXPECT_EQ(w->parts().link_box.stateLabel()->toolTip(), "Connected");  // the reason has gone
}

TEST_F(WindowLink, PeerClosingShowsYellowAndTheLastBlocksAreKept) {
  Listen();
  auto w = StartFor(server_.serverPort());
  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  // The block is written before the half-close; it must still be ingested even though the peer
  // then starts closing.
  peer->write(AsBytes(KissEncode(OneRecordBlock(7))));
  peer->disconnectFromHost();
  ASSERT_TRUE(test::WaitFor([&] { return w->parts().link.state() == LinkState::kPeerClosing; }));
  EXPECT_EQ(w->session().RecordCount(), 1u);
  EXPECT_EQ(Shown(*w, kTagChannel), "7");
  w->parts().link_box.ShowLinkState();
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Peer is closing the connection");
  // The window's edge cuts the text; the tool tip holds the whole of it.
  EXPECT_EQ(w->parts().link_box.stateLabel()->toolTip(), "Peer is closing the connection");
  EXPECT_EQ(Lamp(*w), kYellow);

  // Clearing the box stops the timer, so nothing overwrites the yellow state afterwards.
  w->parts().link_box.tcpClientBox()->click();
  EXPECT_FALSE(w->parts().link_box.pollTimer()->isActive());
  EXPECT_EQ(w->parts().link_box.stateLabel()->text(), "Peer is closing the connection");
  EXPECT_EQ(Lamp(*w), kYellow);
}

TEST_F(WindowLink, FullStoreIsNotedOncePerLinkSession) {
  Listen();
  auto w = StartFor(server_.serverPort());
  // The store is filled to kCapacity by direct ingestion, not over the link, so the link session
  // has not yet reported a full store. RefreshAfterFile then brings the window up to date.
  for (std::size_t b = 0; b < TelemetryStore::kCapacity; ++b) w->session().Ingest(OneRecordBlock(1));
  ASSERT_EQ(w->session().RecordCount(), TelemetryStore::kCapacity);
  w->RefreshAfterFile();

  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  const QString note = "the store is full: older records are being dropped to keep the newest 10000";
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(3))));
  EXPECT_EQ(w->parts().message_line.text(), note);
  // The count stays at capacity while the newest record shows: older records are dropped to make
  // room.
  EXPECT_EQ(w->session().RecordCount(), TelemetryStore::kCapacity);
  EXPECT_EQ(Shown(*w, kTagChannel), "3");
  w->ShowMessage("something else since");
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(4))));
  // The second arrival leaves the other message in place, so the full-store note is shown only
  // once per session.
  EXPECT_EQ(w->parts().message_line.text(), "something else since");  // said once

  // A new link session says it again.
  w->parts().link_box.tcpClientBox()->click();
  peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(5))));
  EXPECT_EQ(w->parts().message_line.text(), note);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Reuses the link fixture and its server_ for the TCP side.
class WindowInflux : public WindowLink {};

TEST_F(WindowInflux, LiveRecordsWaitForADownServerAndGoToAFileWhenTheBoxIsCleared) {
  Listen();
  // An InfluxDB address where nobody listens: the points can only wait.
  QTcpServer gone;
  // Binding and then closing yields a port where nobody listens, so writes to InfluxDB cannot
  // succeed and the points stay queued.
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const quint16 influx_port = gone.serverPort();
  gone.close();
  auto w = Start("TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(server_.serverPort()) +
                 "\r\nINFLUX_URL = http://127.0.0.1:" + std::to_string(influx_port) +
                 "/write?db=q\r\nSTATION = Roof A\r\n");
  ASSERT_NE(w->parts().live.influx(), nullptr);

  // The records of an opened file are not sent.
  Choose(PutData("pass.kss", AsBytes(test::KissRecording(test::TestBlocks(1, 3)))));
  w->parts().menus.openKissFile()->trigger();
  // Records from an opened file are not queued for InfluxDB; only live blocks are.
  EXPECT_EQ(w->parts().live.influx()->waitingCount(), 0u);

  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  // Two blocks in one arrival become two points waiting.
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(7))) + AsBytes(KissEncode(OneRecordBlock(8))));
  EXPECT_EQ(w->parts().live.influx()->waitingCount(), 2u);
  w->parts().link_health.Refresh();
  const QString health = w->parts().link_health.label()->text();
  EXPECT_TRUE(health.startsWith("last block ") && health.endsWith(QString::fromUtf8(" s ago \u00B7 InfluxDB: 2 waiting")))
      << health.toStdString();

  // Clearing the box keeps what waits in a file beside the captures.
  w->parts().link_box.tcpClientBox()->click();
  const QDir captures(w->parts().live.capture().folder());
  const QStringList files = captures.entryList({"quorvel-unsent-*.lp"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString path = captures.absoluteFilePath(files[0]);
  EXPECT_EQ(w->parts().message_line.text(), "2 point(s) not accepted by InfluxDB written to " + path);
  const QByteArray points = testing::FileBytes(path);
  // One line-protocol line per waiting point.
  EXPECT_EQ(points.count('\n'), 2);
  EXPECT_TRUE(points.startsWith("quorvel4_hk,station=Roof\\ A ")) << points.left(60).toStdString();
  EXPECT_EQ(w->parts().live.influx()->waitingCount(), 0u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

class WindowSids : public WindowLink {
 protected:
  // The keys text is appended after SIDS_URL, so each test picks which station keys exist.
  std::string Conf(const std::string& url, const std::string& keys) const {
    return "TCP_SERVER = 127.0.0.1\r\nTCP_PORT = " + std::to_string(server_.serverPort()) + "\r\nSIDS_URL = " + url +
           "\r\n" + keys;
  }
  // Worked values: LATITUDE -12.5 is sent as "12.500000S", LONGITUDE 0.25 as "0.250000E", and the
  // "/" in the callsign is form-encoded as %2F.
  static constexpr const char* kStation = "NORAD_ID = 98765\r\nCALLSIGN = DL1ABC/P\r\nLATITUDE = -12.5\r\nLONGITUDE = 0.25\r\n";
};

// "timestamp=...&frame=..." of each frame of a capture, with the time the
// capture gives it.
std::vector<std::string> CaptureTimesAndFrames(const QString& path) {
  // Replays a capture file. Timestamp frames set `at` for the frames that follow, and each other
  // frame becomes the "timestamp=...&frame=..." fields a SatNOGS request body should contain.
  std::vector<std::string> out;
  // Zero until the first timestamp frame; any frame before one gets this value.
  UnixMillis at{};
  KissFileReader reader([&](const Frame& f) {
    if (ClassifyFrame(f) == FrameKind::kTimestamp) {
      at = TimestampOf(f.data);
      return;
    }
    std::string line = FrameListLine(at, f.data);
    // Drops the last character of the frame-list line, its line end, before the line is split at
    // '|'.
    line.pop_back();
    // The time before '|' is form-encoded; the frame text after it is used unchanged.
    out.push_back("timestamp=" + FormEncode(line.substr(0, line.find('|'))) + "&frame=" + line.substr(line.find('|') + 1));
  });
  const QByteArray bytes = testing::FileBytes(path);
  reader.Feed(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())));
  reader.Finish();
  return out;
}

TEST_F(WindowSids, LiveFramesReachTheServerWithTheCapturesTimestamps) {
  Listen();
  test::FakeSids sids;
  auto w = Start(Conf(sids.Url(), kStation));
  ASSERT_NE(w->parts().live.sids(), nullptr);
  ASSERT_EQ(w->parts().live.sids()->problem(), "");
  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(7))));
  // The payload holds a FEND byte (0xC0), so KISS must escape it. It is no telemetry block, yet it
  // is still forwarded to SatNOGS DB.
  Send(*w, peer, AsBytes(KissEncode(Bytes{0x01, 0xC0, 0x02})));  // a short frame goes too
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(8))));
  // Sending is asynchronous, so the test waits until the fake server has accepted all three
  // bodies.
  ASSERT_TRUE(test::WaitFor([&] { return sids.Accepted().size() == 3; }));
  const std::vector<std::string> expected = CaptureTimesAndFrames(w->parts().live.capture().currentPath());
  ASSERT_EQ(expected.size(), 3u);
  const std::vector<std::string> bodies = sids.Accepted();
  for (std::size_t i = 0; i < 3; ++i) {
    // Each body must carry the frame's fields from the capture followed by the station's position,
    // in that order.
    EXPECT_NE(bodies[i].find("&" + expected[i] + "&locator=longLat&longitude=0.250000E&latitude=12.500000S"),
              std::string::npos)
        << bodies[i];
    // Every body starts with the NORAD id and the form-encoded callsign.
    EXPECT_TRUE(bodies[i].starts_with("noradID=98765&source=DL1ABC%2FP&")) << bodies[i];
  }
}

TEST_F(WindowSids, FramesWaitingWhenTheBoxIsClearedGoToTheUnsentFile) {
  Listen();
  // A SatNOGS DB address where nobody listens: the frames can only wait.
  QTcpServer gone;
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const quint16 port = gone.serverPort();
  gone.close();
  // A URL on the closed port keeps both live frames waiting.
  auto w = Start(Conf("http://127.0.0.1:" + std::to_string(port) + "/api/telemetry/", kStation));
  ASSERT_NE(w->parts().live.sids(), nullptr);
  // The frames of an opened file are not sent.
  Choose(PutData("pass.kss", AsBytes(test::KissRecording(test::TestBlocks(1, 3)))));
  w->parts().menus.openKissFile()->trigger();
  EXPECT_EQ(w->parts().live.sids()->waitingCount(), 0u);

  QTcpSocket* peer = Tick(*w);
  ASSERT_NE(peer, nullptr);
  Send(*w, peer, AsBytes(KissEncode(OneRecordBlock(7))) + AsBytes(KissEncode(OneRecordBlock(8))));
  EXPECT_EQ(w->parts().live.sids()->waitingCount(), 2u);
  w->parts().link_health.Refresh();
  const QString health = w->parts().link_health.label()->text();
  EXPECT_TRUE(health.endsWith(QString::fromUtf8(" s ago \u00B7 SatNOGS: 2 waiting"))) << health.toStdString();
  // The capture is read before the box is cleared, for comparison with the unsent file's lines.
  const std::vector<std::string> captured = CaptureTimesAndFrames(w->parts().live.capture().currentPath());

  w->parts().link_box.tcpClientBox()->click();
  const QDir captures(w->parts().live.capture().folder());
  const QStringList files = captures.entryList({"quorvel-sids-unsent-*.txt"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString path = captures.absoluteFilePath(files[0]);
  EXPECT_EQ(w->parts().message_line.text(), "2 frame(s) not accepted by SatNOGS DB written to " + path);
  const QList<QByteArray> lines = testing::FileBytes(path).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  ASSERT_EQ(captured.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const std::string line = lines[i].toStdString();
    const std::size_t bar = line.find('|');
    // Each unsent line, converted the same way as the capture, must match its captured frame, so
    // the capture's time survives into the unsent file.
    EXPECT_EQ("timestamp=" + FormEncode(line.substr(0, bar)) + "&frame=" + line.substr(bar + 1), captured[std::size_t(i)]);
  }
  EXPECT_EQ(w->parts().live.sids()->waitingCount(), 0u);
}

TEST_F(WindowSids, MissingOrUnsoundKeysAreSaidAndNothingIsSent) {
  Listen();
  struct Case {
    std::string keys;
    QString said;
  };
  for (const Case& c : std::vector<Case>{
           {"NORAD_ID = 5\r\nLATITUDE = 1\r\n", "SIDS_URL needs CALLSIGN, LONGITUDE in conf.ini as well; nothing is sent to SatNOGS DB"},
           {"NORAD_ID = 5\r\nCALLSIGN = X\r\nLATITUDE = 1\r\nLONGITUDE = 200\r\n", "LONGITUDE: \"200\" is not a longitude"},
       }) {
    // Port 9 is only a placeholder: with bad keys no sender is built, so nothing connects there.
    auto w = Start(Conf("http://127.0.0.1:9/api/telemetry/", c.keys));
    ASSERT_NE(w->parts().live.sids(), nullptr);
    // The SatNOGS part exists but has no sender when keys are missing or out of range.
    EXPECT_EQ(w->parts().live.sids()->sender(), nullptr);
    // The message line begins with the stated reason, naming the missing keys or the unsound
    // value.
    EXPECT_TRUE(w->parts().message_line.text().startsWith(c.said))
        << w->parts().message_line.text().toStdString();
  }
}

}  // namespace
}  // namespace quorvel
