#include "input/kiss_tcp_link.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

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
    QObject::connect(link_.get(), &KissTcpLink::stateChanged, [this](int s) { states_.push_back(s); });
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
    ASSERT_TRUE(WaitFor([this] { return link_->state() == kLinkConnected; }, kWaitMs));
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
  std::vector<int> states_;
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
  ASSERT_TRUE(WaitFor([this] { return link_->state() == kLinkError; }, kWaitMs));
  EXPECT_FALSE(link_->lastError().isEmpty());
  EXPECT_EQ(LinkStateText(link_->state()).text, "Error");
  // No reconnection of its own, and a new connect is refused until close().
  QTest::qWait(200);
  EXPECT_EQ(link_->state(), kLinkError);
  EXPECT_FALSE(link_->connectToServer());
  link_->close();
  EXPECT_EQ(link_->state(), kLinkClosed);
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
  ASSERT_TRUE(WaitFor([this] { return link_->state() == kLinkPeerClosing; }, kWaitMs));
  ASSERT_TRUE(WaitFor([this] { return !arrivals_.empty(); }, kWaitMs));
  EXPECT_EQ(arrivals_[0], BlockList{a});
  EXPECT_EQ(LinkStateText(link_->state()).text, "Peer is closing the connection");
  QTest::qWait(200);
  EXPECT_EQ(link_->state(), kLinkPeerClosing);
  EXPECT_FALSE(link_->connectToServer());

  link_->close();
  EXPECT_EQ(link_->state(), kLinkClosed);
  EXPECT_EQ(LinkStateText(link_->state()).text, "Closed");
}

TEST_F(LinkTest, CloseAndReconnectStartAFreshStream) {
  ConnectPeer();
  EXPECT_EQ(states_, (std::vector<int>{kLinkResolvingHost, kLinkConnecting, kLinkConnected}));
  const Bytes a = Data(600, 90), b = Data(600, 100);
  Send(Wire(a).left(400));  // half a frame when the operator switches off
  link_->close();
  EXPECT_EQ(link_->state(), kLinkClosed);
  QTest::qWait(50);
  EXPECT_EQ(link_->state(), kLinkClosed);  // the socket's own teardown changes nothing

  ConnectPeer();
  // The rest of the old frame means nothing on the new connection.
  Send(Wire(a).mid(400) + Wire(b));
  ASSERT_EQ(arrivals_.size(), 1u);
  EXPECT_EQ(arrivals_[0], BlockList{b});
}

TEST_F(LinkTest, HostNameIsResolvedFirst) {
  link_->setRemoteHost("localhost");
  ASSERT_TRUE(link_->connectToServer());
  // localhost may resolve to ::1 first, where nobody listens; either way the
  // link ends connected or in error, never stuck in between.
  ASSERT_TRUE(
      WaitFor([this] { return link_->state() == kLinkConnected || link_->state() == kLinkError; }, kWaitMs));
  ASSERT_GE(states_.size(), 2u);
  EXPECT_EQ(states_[0], kLinkResolvingHost);
  EXPECT_EQ(states_[1], kLinkConnecting);
}

TEST(LinkSettings, DefaultsAndPortRange) {
  test::EnsureCoreApplication();
  KissTcpLink link;
  EXPECT_EQ(link.remoteHost(), "127.0.0.1");
  EXPECT_EQ(link.remotePort(), 8100);
  EXPECT_EQ(link.state(), kLinkClosed);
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
  for (const auto& row : table) EXPECT_EQ(LinkStateText(row.state).text, row.text) << row.state;
  for (int other : {-1, 10, 255}) EXPECT_TRUE(LinkStateText(other).text.isEmpty()) << other;
}

}  // namespace
}  // namespace quorvel
