// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/kiss_tcp_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "input/live_road.h"
#include "tests/input/event_wait.h"

namespace quorvel {
namespace {

constexpr int kWaitMs = 5000;

using test::WaitFor;

// Wire form of one frame as a KISS server sends it, written out here rather
// than taken from the deframer's own encoder.
QByteArray Wire(const Bytes& data, std::uint8_t command = 0x00) {
  QByteArray out;
  out.append(char(0xC0)).append(char(command));
  for (std::uint8_t b : data) {
    if (b == 0xC0) {
      out.append(char(0xDB)).append(char(0xDC));
    } else if (b == 0xDB) {
      out.append(char(0xDB)).append(char(0xDD));
    } else {
      out.append(char(b));
    }
  }
  out.append(char(0xC0));
  return out;
}

// size data bytes: a counting pattern holding FEND and FESC, and the data
// sequences DB DC and DB DD that must come out unchanged.
Bytes Data(std::size_t size, std::uint8_t seed) {
  Bytes d(size);
  for (std::size_t i = 0; i < size; ++i) d[i] = std::uint8_t(seed + i * 7);
  const std::uint8_t tricky[] = {0xC0, 0xDB, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xC0, 0xDC, 0xDD};
  for (std::size_t i = 0; i < sizeof tricky && 5 + i < size; ++i) d[5 + i] = tricky[i];
  if (size >= 600) {
    d[598] = 0xDB;  // an escape at the very end of the block
    d[599] = 0xC0;
  }
  return d;
}

Bytes First600(const Bytes& d) { return Bytes(d.begin(), d.begin() + 600); }

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureCoreApplication();
    link_ = std::make_unique<KissTcpLink>();
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(link_->setRemotePort(server_.serverPort()));
    QObject::connect(link_.get(), &KissTcpLink::blocksArrived,
                     [this](const BlockList& blocks) { arrivals_.push_back(blocks); });
    QObject::connect(link_.get(), &KissTcpLink::stateChanged, [this](LinkState s) { states_.push_back(s); });
  }

  void TearDown() override {
    link_.reset();
    delete peer_;
  }

  // Connects the link and takes the server side of the connection.
  void ConnectPeer() {
    ASSERT_TRUE(link_->connectToServer());
    ASSERT_TRUE(WaitFor([this] { return server_.hasPendingConnections(); }, kWaitMs));
    delete peer_;
    peer_ = server_.nextPendingConnection();
    peer_->setParent(nullptr);
    ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kConnected; }, kWaitMs));
  }

  // One write from the server, waited for until the link has taken all of it.
  void Send(const QByteArray& bytes) {
    const std::uint64_t before = link_->bytesReceived();
    ASSERT_EQ(peer_->write(bytes), bytes.size());
    ASSERT_TRUE(WaitFor([&] { return link_->bytesReceived() >= before + bytes.size(); }, kWaitMs))
        << "sent " << bytes.size() << ", received " << link_->bytesReceived() - before;
  }

  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
  std::unique_ptr<KissTcpLink> link_;
  std::vector<BlockList> arrivals_;
  std::vector<LinkState> states_;
};

TEST_F(LinkTest, FrameSplitAtEveryPositionIsCompletedByTheNextArrival) {
  ConnectPeer();
  const Bytes data = Data(600, 1);
  const QByteArray wire = Wire(data);
  ASSERT_GT(wire.size(), 602 + 5);  // escapes made it longer
  for (qsizetype cut = 1; cut < wire.size(); ++cut) {
    SCOPED_TRACE(cut);
    arrivals_.clear();
    Send(wire.left(cut));
    ASSERT_TRUE(arrivals_.empty());
    Send(wire.mid(cut));
    ASSERT_EQ(arrivals_.size(), 1u);
    ASSERT_EQ(arrivals_[0], BlockList{data});
  }
}

TEST_F(LinkTest, EveryFrameOfAnArrivalInOneSignal) {
  ConnectPeer();
  const Bytes a = Data(600, 10), b = Data(600, 20), c = Data(700, 30), d = Data(600, 40);
  const QByteArray d_wire = Wire(d, 0x10);  // any command byte is taken
  // The stream is joined mid-frame: bytes before the first FEND are dropped.
  QByteArray arrival = QByteArray("\x11\x22\x33 tail of a frame", 19);
  arrival += Wire(a) + Wire(b) + Wire(Data(100, 50)) + Wire(c);
  arrival += QByteArray(3, char(0xC0));  // empty frames between FENDs
  arrival += d_wire.left(300);
  Send(arrival);
  ASSERT_EQ(arrivals_.size(), 1u);
  // The short frame is no block; the long one is cut to 600 bytes.
  EXPECT_EQ(arrivals_[0], (BlockList{a, b, First600(c)}));
  EXPECT_EQ(link_->shortFramesIgnored(), 1u);

  Send(d_wire.mid(300));
  ASSERT_EQ(arrivals_.size(), 2u);
  EXPECT_EQ(arrivals_[1], BlockList{d});
}

TEST_F(LinkTest, AFrameWithoutItsClosingFendWaitsForTheNextFend) {
  ConnectPeer();
  const Bytes a = Data(600, 60), b = Data(600, 70);
  QByteArray open_frame = Wire(a);
  open_frame.chop(1);  // C0 00 and the data, no closing FEND
  Send(open_frame);
  EXPECT_TRUE(arrivals_.empty());
  Send(Wire(b));  // its opening FEND closes the first frame
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_EQ(arrivals_[0], (BlockList{a, b}));
}

TEST_F(LinkTest, RefusedConnectionIsAnError) {
  const quint16 port = server_.serverPort();
  server_.close();  // nobody listens there any more
  ASSERT_TRUE(link_->connectToServer());
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kError; }, kWaitMs));
  EXPECT_FALSE(link_->lastError().isEmpty());
  EXPECT_EQ(LinkStateText(link_->state()).text, "Error");
  // No reconnection of its own, and a new connect is refused until close().
  QTest::qWait(200);
  EXPECT_EQ(link_->state(), LinkState::kError);
  EXPECT_FALSE(link_->connectToServer());
  link_->close();
  EXPECT_EQ(link_->state(), LinkState::kClosed);
  // Then it connects again, once there is a server.
  ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, port));
  ConnectPeer();
}

TEST_F(LinkTest, PeerClosingKeepsStateEightUntilClose) {
  ConnectPeer();
  const Bytes a = Data(600, 80);
  // The server's last frame and its close come together.
  peer_->write(Wire(a));
  peer_->disconnectFromHost();
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kPeerClosing; }, kWaitMs));
  ASSERT_TRUE(WaitFor([this] { return !arrivals_.empty(); }, kWaitMs));
  EXPECT_EQ(arrivals_[0], BlockList{a});
  EXPECT_EQ(LinkStateText(link_->state()).text, "Peer is closing the connection");
  QTest::qWait(200);
  EXPECT_EQ(link_->state(), LinkState::kPeerClosing);
  EXPECT_FALSE(link_->connectToServer());

  link_->close();
  EXPECT_EQ(link_->state(), LinkState::kClosed);
  EXPECT_EQ(LinkStateText(link_->state()).text, "Closed");
}

TEST_F(LinkTest, CloseAndReconnectStartAFreshStream) {
  ConnectPeer();
  EXPECT_EQ(states_, (std::vector<LinkState>{LinkState::kResolvingHost, LinkState::kConnecting,
                                             LinkState::kConnected}));
  const Bytes a = Data(600, 90), b = Data(600, 100);
  Send(Wire(a).left(400));  // half a frame when the operator switches off
  link_->close();
  EXPECT_EQ(link_->state(), LinkState::kClosed);
  QTest::qWait(50);
  EXPECT_EQ(link_->state(), LinkState::kClosed);  // the socket's own teardown changes nothing

  ConnectPeer();
  // The rest of the old frame means nothing on the new connection.
  Send(Wire(a).mid(400) + Wire(b));
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_EQ(arrivals_[0], BlockList{b});
}

// One clock reading per arrival: the raw frames (all their bytes, short and
// long ones too) come with it before the blocks, and the records take it.
TEST_F(LinkTest, RawFramesOfAnArrivalComeWithItsReceiveTimeBeforeTheBlocks) {
  ClockReading reading;
  reading.local = DateTime{2026, 3, 1, 15, 3, 7};
  reading.millisecond = 250;
  reading.utc_offset_minutes = 60;
  const FixedClock clock(reading);
  link_->setClock(clock);
  std::vector<RawArrival> raw;
  std::size_t blocks_seen_at_raw = 0;
  QObject::connect(link_.get(), &KissTcpLink::framesArrived, [&](const RawArrival& arrival) {
    raw.push_back(arrival);
    blocks_seen_at_raw = arrivals_.size();
  });
  ConnectPeer();
  const Bytes a = Data(700, 1), b = Data(30, 2), c = Data(600, 3);
  Send(Wire(a) + Wire(b, 0x10) + Wire(c).left(200));
  Send(Wire(c).mid(200));
  ASSERT_EQ(raw.size(), 2u);
  const auto frame_bytes = [](const RawArrival& arrival, std::size_t i) {
    const ByteView data = arrival.data(arrival.frames[i]);
    return Bytes(data.begin(), data.end());
  };
  EXPECT_EQ(StampOf(raw[0].received_at), 1772373787250ULL);  // 14:03:07.250 UTC
  ASSERT_EQ(raw[0].frames.size(), 2u);
  EXPECT_EQ(frame_bytes(raw[0], 0), a);
  EXPECT_EQ(raw[0].frames[1].command, 0x10);
  EXPECT_EQ(frame_bytes(raw[0], 1), b);
  ASSERT_EQ(raw[1].frames.size(), 1u);
  EXPECT_EQ(frame_bytes(raw[1], 0), c);
  EXPECT_EQ(blocks_seen_at_raw, 1u) << "the raw frames of an arrival come before its blocks";
  EXPECT_EQ(arrivals_, (std::vector<BlockList>{{First600(a)}, {c}}));
  EXPECT_EQ(StampOf(link_->lastArrivalMillis()), 1772373787250ULL);
}

// A listener whose accept queue is full lets the handshake hang: the attempt
// gives up after the connect timeout.
TEST_F(LinkTest, AConnectThatNeverCompletesTimesOutWithStateNine) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  QTest::qWait(100);
  ASSERT_TRUE(link_->setRemotePort(ntohs(a.sin_port)));
  link_->setConnectTimeoutSeconds(1);
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(link_->connectToServer());
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kError; }, kWaitMs));
  EXPECT_GE(timer.elapsed(), 900);
  EXPECT_EQ(link_->lastError(), "No connection within 1 s");
  EXPECT_EQ(states_.back(), LinkState::kError);
  QTest::qWait(300);
  EXPECT_EQ(link_->state(), LinkState::kError) << "no reconnection unless asked for";
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

// With reconnection: the drop's state stays while the link waits, then a new
// connection starts with a fresh deframer, so a frame cut by the drop is lost
// and nothing of it leaks into the next connection's frames.
TEST_F(LinkTest, ReconnectsAfterAPeerCloseAndDropsTheCutFrame) {
  link_->setReconnectSeconds(1);
  ConnectPeer();
  const Bytes a = Data(600, 5), b = Data(600, 6), c = Data(600, 7);
  Send(Wire(a) + Wire(b).left(300));
  peer_->disconnectFromHost();
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kPeerClosing; }, kWaitMs));
  EXPECT_TRUE(link_->reconnectPending());
  EXPECT_EQ(link_->reconnectSecondsLeft(), 1);
  QTest::qWait(300);
  EXPECT_EQ(link_->state(), LinkState::kPeerClosing) << "the state of the drop stays while the link waits";

  ASSERT_TRUE(WaitFor([this] { return server_.hasPendingConnections(); }, kWaitMs));
  delete peer_;
  peer_ = server_.nextPendingConnection();
  peer_->setParent(nullptr);
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kConnected; }, kWaitMs));
  Send(Wire(b).mid(300) + Wire(c));
  EXPECT_EQ(arrivals_, (std::vector<BlockList>{{a}, {c}}));
  EXPECT_FALSE(link_->reconnectPending());

  // A refused attempt is waited out and tried again too.
  const quint16 port = server_.serverPort();
  server_.close();
  peer_->abort();
  ASSERT_TRUE(WaitFor(
      [this] { return link_->state() == LinkState::kError || link_->state() == LinkState::kPeerClosing; },
      kWaitMs));
  ASSERT_TRUE(
      WaitFor([this] { return link_->state() == LinkState::kError && link_->reconnectPending(); }, kWaitMs))
      << "the attempt to a closed port fails and waits again";
  ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, port));
  ASSERT_TRUE(WaitFor([this] { return link_->state() == LinkState::kConnected; }, kWaitMs));
}

TEST_F(LinkTest, ClosingDuringTheReconnectWaitStopsIt) {
  link_->setReconnectSeconds(1);
  ConnectPeer();
  peer_->disconnectFromHost();
  ASSERT_TRUE(WaitFor([this] { return link_->reconnectPending(); }, kWaitMs));
  link_->close();
  EXPECT_EQ(link_->state(), LinkState::kClosed);
  EXPECT_FALSE(link_->reconnectPending());
  QTest::qWait(1500);
  EXPECT_FALSE(server_.hasPendingConnections());
  EXPECT_EQ(link_->state(), LinkState::kClosed);
}

TEST_F(LinkTest, HostNameIsResolvedFirst) {
  link_->setRemoteHost("localhost");
  ASSERT_TRUE(link_->connectToServer());
  // localhost may resolve to ::1 first, where nobody listens; either way the
  // link ends connected or in error, never stuck in between.
  ASSERT_TRUE(WaitFor(
      [this] { return link_->state() == LinkState::kConnected || link_->state() == LinkState::kError; },
      kWaitMs));
  ASSERT_GE(states_.size(), 2u);
  EXPECT_EQ(states_[0], LinkState::kResolvingHost);
  EXPECT_EQ(states_[1], LinkState::kConnecting);
}

TEST(LinkSettings, DefaultsAndPortRange) {
  test::EnsureCoreApplication();
  KissTcpLink link;
  EXPECT_EQ(link.remoteHost(), "127.0.0.1");
  EXPECT_EQ(link.remotePort(), 8100);
  EXPECT_EQ(link.state(), LinkState::kClosed);
  EXPECT_FALSE(link.setRemotePort(0));
  EXPECT_FALSE(link.setRemotePort(65536));
  EXPECT_FALSE(link.setRemotePort(-1));
  EXPECT_EQ(link.remotePort(), 8100);
  EXPECT_TRUE(link.setRemotePort(65535));
  EXPECT_EQ(link.remotePort(), 65535);
}

// The lamp's colours belong to the window's link box (tests/ui/link_box_test.cpp).
TEST(LinkStateText, EveryStateNumber) {
  const struct {
    int state;
    const char* text;
  } table[] = {
      {0, "Closed"},
      {1, "Open"},
      {2, "Listening"},
      {3, "Connection pending"},
      {4, "Resolving host"},
      {5, "Host resolved"},
      {6, "Connecting"},
      {7, "Connected"},
      {8, "Peer is closing the connection"},
      {9, "Error"},
  };
  for (const auto& row : table)
    EXPECT_EQ(LinkStateText(static_cast<LinkState>(row.state)).text, row.text) << row.state;
  for (int other : {-1, 10, 255})
    EXPECT_TRUE(LinkStateText(static_cast<LinkState>(other)).text.isEmpty()) << other;
}


// The live road: an arrival's raw frames reach the arrival outputs before its
// blocks reach the record outputs, and with none plugged in any more the link
// keeps no raw frames.
TEST_F(LinkTest, TheLiveRoadHandsRawFramesOnBeforeTheBlocksAndOnlyWhilePluggedIn) {
  struct Raw final : ArrivalOutput {
    std::vector<std::string>* log;
    void TakeArrival(const RawArrival& a) override { log->push_back("raw " + std::to_string(a.frames.size())); }
  };
  struct Blocks final : RecordOutput {
    std::vector<std::string>* log;
    void TakeRecord(const TelemetryRecord&) override {}
    void BlockDone(const IngestResult&) override { log->push_back("block"); }
    void ArrivalDone(const ArrivalResult& a) override { log->push_back("arrival " + std::to_string(a.blocks)); }
  };
  std::vector<std::string> log;
  Raw raw;
  raw.log = &log;
  Blocks blocks;
  blocks.log = &log;
  TelemetrySession session;
  LiveRoad road(*link_, session);
  road.Plug(raw);
  road.Plug(blocks);
  ConnectPeer();
  Send(Wire(Data(600, 1)) + Wire(Data(30, 2)) + Wire(Data(600, 3)));
  EXPECT_EQ(log, (std::vector<std::string>{"raw 3", "block", "block", "arrival 2"}));

  log.clear();
  road.Unplug(raw);
  Send(Wire(Data(600, 4)));
  EXPECT_EQ(log, (std::vector<std::string>{"block", "arrival 1"}));
}

}  // namespace
}  // namespace quorvel
