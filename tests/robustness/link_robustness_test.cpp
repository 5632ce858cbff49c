// SPDX-License-Identifier: GPL-3.0-or-later
// The live link against real loopback peers: a server writing a valid stream
// in random chunk sizes loses no frame, and hostile servers (endless frames,
// nothing but FENDs, a close or a reset in the middle of a frame) neither
// grow the link's memory nor crash it, and leave it in the state the operator
// should see.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "input/kiss_tcp_link.h"
#include "tests/input/event_wait.h"
#include "tests/robustness/heap_usage.h"
#include "tests/robustness/loopback_peer.h"
#include "tests/robustness/stream_fixtures.h"

namespace quorvel::test {
namespace {

// Descriptors this process holds open; a connection that went down must give
// back every one it took.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class LinkRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    ASSERT_TRUE(link_.setRemotePort(peer_.port()));
    QObject::connect(&link_, &KissTcpLink::blocksArrived, [this](const BlockList& blocks) {
      ++arrivals_;
      blocks_.insert(blocks_.end(), blocks.begin(), blocks.end());
    });
  }

  void Connect() {
    ASSERT_TRUE(link_.connectToServer());
    ASSERT_TRUE(WaitFor([this] { return link_.state() == LinkState::kConnected; }));
  }

  LoopbackPeer peer_;
  KissTcpLink link_;
  std::vector<Bytes> blocks_;
  std::size_t arrivals_ = 0;
};

// The stream of the deframer property test, written by the server in chunks
// of random size with pauses, so frames and escapes are cut at random places
// across real TCP segments.
TEST_F(LinkRobustness, RandomChunksOverASocketLoseNoFrame) {
  struct Round {
    std::uint64_t seed;
    std::size_t frames;
    std::size_t max_chunk;
    int pause_every;  // chunks between 1 ms pauses
  };
  for (const Round round : {Round{11, 150, 3000, 3}, Round{12, 15, 16, 40}, Round{13, 60, 700, 8}}) {
    SCOPED_TRACE(round.seed);
    const TaggedStream s =
        RandomTaggedStream(round.seed, round.frames, static_cast<unsigned>(round.seed * 1000));
    peer_.Serve([&s, round](LoopbackPeer& peer, int fd) {
      int chunks = 0;
      for (const Bytes& chunk : RandomArrivals(s.bytes, round.seed, round.max_chunk)) {
        if (!LoopbackPeer::SendAll(fd, chunk)) return;
        if (++chunks % round.pause_every == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Stay connected until the link has everything: a close now would be
      // a different test.
      peer.WaitForRelease();
    });
    blocks_.clear();
    arrivals_ = 0;
    Connect();
    ASSERT_TRUE(WaitFor([&] { return blocks_.size() >= s.blocks.size(); }))
        << blocks_.size() << " of " << s.blocks.size() << " blocks";
    EXPECT_EQ(link_.bytesReceived(), s.bytes.size());
    ASSERT_EQ(blocks_.size(), s.blocks.size());
    for (std::size_t i = 0; i < blocks_.size(); ++i) ASSERT_EQ(blocks_[i], s.blocks[i]) << "block " << i;
    EXPECT_EQ(link_.oversizeFramesDiscarded(), 0u);
    EXPECT_EQ(link_.state(), LinkState::kConnected);
    peer_.Release();
    link_.close();
  }
}

// A server that never ends its frame: the link discards the frame once it is
// over the limit and keeps nothing of it, so its memory stays flat while
// megabytes go by; the first frame after the next FEND is decoded.
TEST_F(LinkRobustness, EndlessFrameKeepsMemoryFlatAndTheNextFrameCounts) {
  constexpr std::size_t kFlood = 24u << 20;
  constexpr std::size_t kAllowedGrowth = 4u << 20;
  const Bytes block = TestBlock(77);
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    const Bytes start = {kFend, 0x00};
    if (!LoopbackPeer::SendAll(fd, start)) return;
    const Bytes chunk(64 * 1024, 0x55);
    for (std::size_t sent = 0; sent < kFlood; sent += chunk.size())
      if (!LoopbackPeer::SendAll(fd, chunk)) return;
    if (!peer.WaitForRelease()) return;
    LoopbackPeer::SendAll(fd, KissEncode(block));
    peer.WaitForRelease();
  });
  Connect();
  const std::size_t baseline = LiveHeapBytes();
  std::size_t peak = baseline;
  ASSERT_TRUE(WaitFor([&] { return link_.bytesReceived() >= kFlood + 2; },
                      [&] { peak = std::max(peak, LiveHeapBytes()); }))
      << "received " << link_.bytesReceived();
  EXPECT_LT(peak - baseline, kAllowedGrowth) << "heap grew while a frame without end arrived";
  EXPECT_TRUE(blocks_.empty());
  EXPECT_EQ(link_.oversizeFramesDiscarded(), 1u);

  peer_.Release();
  ASSERT_TRUE(WaitFor([&] { return !blocks_.empty(); }));
  EXPECT_EQ(blocks_, std::vector<Bytes>{block});
  EXPECT_EQ(link_.state(), LinkState::kConnected);
}

// Nothing but FENDs: empty frames, none reported, nothing kept; a frame among
// them still counts.
TEST_F(LinkRobustness, OnlyFendsAreIgnoredAndCostNothing) {
  constexpr std::size_t kFends = 8u << 20;
  const Bytes block = TestBlock(78);
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    const Bytes fends(64 * 1024, kFend);
    for (std::size_t sent = 0; sent < kFends; sent += fends.size())
      if (!LoopbackPeer::SendAll(fd, fends)) return;
    if (!LoopbackPeer::SendAll(fd, KissEncode(block)) || !LoopbackPeer::SendAll(fd, fends)) return;
    peer.WaitForRelease();
  });
  Connect();
  const std::size_t baseline = LiveHeapBytes();
  std::size_t peak = baseline;
  const std::size_t total = kFends + KissEncode(block).size() + 64 * 1024;
  ASSERT_TRUE(WaitFor([&] { return link_.bytesReceived() >= total; },
                      [&] { peak = std::max(peak, LiveHeapBytes()); }));
  EXPECT_LT(peak - baseline, 4u << 20);
  EXPECT_EQ(blocks_, std::vector<Bytes>{block});
  EXPECT_EQ(arrivals_, 1u);
  EXPECT_EQ(link_.shortFramesIgnored(), 0u);
  EXPECT_EQ(link_.state(), LinkState::kConnected);
}

// The server closes in the middle of a frame: the frames before count, the
// cut one is dropped, and the link shows state 8 until the operator closes
// it. The next connection starts clean: the rest of the cut frame is not
// glued onto its beginning.
TEST_F(LinkRobustness, PeerClosingMidFrameDropsThePartialFrame) {
  const Bytes first = TestBlock(91), cut = TestBlock(92), later = TestBlock(93);
  const Bytes cut_wire = KissEncode(cut);
  const std::size_t half = cut_wire.size() / 2;
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    Bytes wire = KissEncode(first);
    wire.insert(wire.end(), cut_wire.begin(), cut_wire.begin() + static_cast<std::ptrdiff_t>(half));
    if (LoopbackPeer::SendAll(fd, wire)) peer.Close();
  });
  const std::size_t descriptors_before = OpenDescriptors();
  Connect();
  ASSERT_TRUE(WaitFor([&] { return link_.state() == LinkState::kPeerClosing; }));
  ASSERT_TRUE(WaitFor([&] { return !blocks_.empty(); }));
  EXPECT_EQ(blocks_, std::vector<Bytes>{first});
  ASSERT_TRUE(WaitFor([&] { return peer_.done(); }));
  EXPECT_EQ(OpenDescriptors(), descriptors_before) << "the connection's descriptors are all let go";
  EXPECT_EQ(LinkStateText(link_.state()).text, "Peer is closing the connection");
  QCoreApplication::processEvents();
  EXPECT_EQ(link_.state(), LinkState::kPeerClosing) << "no reconnection on its own";

  link_.close();
  EXPECT_EQ(link_.state(), LinkState::kClosed);
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    // The second half of the cut frame, then a whole frame.
    Bytes wire(cut_wire.begin() + static_cast<std::ptrdiff_t>(half), cut_wire.end());
    const Bytes whole = KissEncode(later);
    wire.insert(wire.end(), whole.begin(), whole.end());
    if (LoopbackPeer::SendAll(fd, wire)) peer.WaitForRelease();
  });
  Connect();
  ASSERT_TRUE(WaitFor([&] { return blocks_.size() >= 2; }));
  EXPECT_EQ(blocks_, (std::vector<Bytes>{first, later}));
  EXPECT_EQ(link_.shortFramesIgnored(), 0u)
      << "the tail of the cut frame is bytes before a FEND, not a frame";
}

// The server resets the connection (RST) in the middle of a frame: the link
// shows the failure (9, "Error", with the reason), keeps the frames before,
// drops the cut one, and can be closed and connected again. Qt's socket
// reports a reset just like an orderly close, so this is the test that the
// link tells them apart; the mid-frame close above stays 8.
TEST_F(LinkRobustness, PeerResettingTheConnectionTakesTheLinkDown) {
  const Bytes first = TestBlock(94);
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    Bytes wire = KissEncode(first);
    const Bytes next = KissEncode(TestBlock(95));
    wire.insert(wire.end(), next.begin(), next.begin() + 300);
    if (!LoopbackPeer::SendAll(fd, wire)) return;
    // Let the link read it all before the reset discards unread bytes.
    if (peer.WaitForRelease()) peer.Reset();
  });
  const std::size_t descriptors_before = OpenDescriptors();
  Connect();
  ASSERT_TRUE(
      WaitFor([&] { return !blocks_.empty() && link_.bytesReceived() == KissEncode(first).size() + 300; }));
  peer_.Release();
  ASSERT_TRUE(WaitFor([&] { return link_.state() != LinkState::kConnected; }));
  EXPECT_EQ(link_.state(), LinkState::kError);
  EXPECT_EQ(LinkStateText(link_.state()).text.toStdString(), "Error");
  EXPECT_TRUE(link_.lastError().contains("reset")) << link_.lastError().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(link_.state(), LinkState::kError) << "no reconnection on its own";
  EXPECT_EQ(blocks_, std::vector<Bytes>{first});
  ASSERT_TRUE(WaitFor([&] { return peer_.done(); }));
  EXPECT_EQ(OpenDescriptors(), descriptors_before) << "the connection's descriptors are all let go";
  EXPECT_FALSE(link_.connectToServer()) << "a link that went down waits for close()";

  link_.close();
  EXPECT_EQ(link_.state(), LinkState::kClosed);
  peer_.Serve([&](LoopbackPeer& peer, int fd) {
    if (LoopbackPeer::SendAll(fd, KissEncode(TestBlock(96)))) peer.WaitForRelease();
  });
  Connect();
  ASSERT_TRUE(WaitFor([&] { return blocks_.size() == 2; }));
  EXPECT_EQ(blocks_.back(), TestBlock(96));
}

}  // namespace
}  // namespace quorvel::test
