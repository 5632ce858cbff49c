// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/kiss_tcp_link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaMethod>
#include <QTcpSocket>
#include <algorithm>

#include "input/frame.h"

namespace quorvel {

LinkStateCaption LinkStateText(LinkState state) {
  switch (state) {
    case LinkState::kClosed:
      return {QStringLiteral("Closed")};
    case LinkState::kOpen:
      return {QStringLiteral("Open")};
    case LinkState::kListening:
      return {QStringLiteral("Listening")};
    case LinkState::kConnectionPending:
      return {QStringLiteral("Connection pending")};
    case LinkState::kResolvingHost:
      return {QStringLiteral("Resolving host")};
    case LinkState::kHostResolved:
      return {QStringLiteral("Host resolved")};
    case LinkState::kConnecting:
      return {QStringLiteral("Connecting")};
    case LinkState::kConnected:
      return {QStringLiteral("Connected")};
    case LinkState::kPeerClosing:
      return {QStringLiteral("Peer is closing the connection")};
    case LinkState::kError:
      return {QStringLiteral("Error")};
    default:
      return {};
  }
}

KissTcpLink::KissTcpLink(QObject* parent)
    : QObject(parent), socket_(new QTcpSocket(this)), clock_(&DefaultClock()) {
  connect_timer_.setSingleShot(true);
  reconnect_timer_.setSingleShot(true);
  reconnect_timer_.setTimerType(Qt::PreciseTimer);
  connect(&connect_timer_, &QTimer::timeout, this, &KissTcpLink::OnConnectTimeout);
  connect(&reconnect_timer_, &QTimer::timeout, this, [this] {
    // The old socket is let go quietly; its state is not the new attempt's.
    closing_ = true;
    socket_->abort();
    DropProbe();
    closing_ = false;
    StartAttempt();
  });
  connect(socket_, &QTcpSocket::readyRead, this, &KissTcpLink::HandleArrival);
  connect(socket_, &QAbstractSocket::stateChanged, this,
          [this](QAbstractSocket::SocketState s) { OnSocketState(int(s)); });
  connect(socket_, &QAbstractSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError e) { OnSocketError(int(e)); });
}

KissTcpLink::~KissTcpLink() {
  closing_ = true;  // the socket's last state changes are not reported
  socket_->abort();
  DropProbe();
}

void KissTcpLink::setRemoteHost(const QString& host) { host_ = host; }

bool KissTcpLink::setRemotePort(int port) {
  if (port < 1 || port > 65535) return false;
  port_ = quint16(port);
  return true;
}

void KissTcpLink::setConnectTimeoutSeconds(int seconds) {
  connect_timeout_ms_ = std::max(1, std::min(seconds, 24 * 3600)) * 1000;
}

void KissTcpLink::setReconnectSeconds(int seconds) {
  reconnect_ms_ = std::max(0, std::min(seconds, 24 * 3600)) * 1000;
}

int KissTcpLink::reconnectSecondsLeft() const {
  if (!reconnect_timer_.isActive()) return 0;
  const int left = (std::max(0, reconnect_timer_.remainingTime()) + 999) / 1000;
  return std::min(left, reconnect_ms_ / 1000);
}

bool KissTcpLink::connectToServer() {
  if (state_ != LinkState::kClosed) return false;
  StartAttempt();
  return true;
}

void KissTcpLink::StartAttempt() {
  deframer_.Reset();  // nothing of an earlier connection carries over
  bytes_received_ = 0;
  short_frames_ = 0;
  last_error_.clear();
  // A new attempt leaves the state of the last drop behind; the socket's own
  // states (4, 6, 7) follow.
  state_ = LinkState::kClosed;
  connect_timer_.start(connect_timeout_ms_);
  socket_->connectToHost(host_, port_);
}

void KissTcpLink::OnConnectTimeout() {
  // Only an attempt still under way (states 0, 4, 6) runs out of time.
  if (state_ == LinkState::kConnected || state_ == LinkState::kPeerClosing || state_ == LinkState::kError)
    return;
  closing_ = true;
  socket_->abort();
  DropProbe();
  closing_ = false;
  last_error_ = QStringLiteral("No connection within %1 s").arg(connect_timeout_ms_ / 1000);
  SetState(LinkState::kError);
}

void KissTcpLink::ScheduleReconnect() {
  if (reconnect_ms_ > 0 && !reconnect_timer_.isActive()) reconnect_timer_.start(reconnect_ms_);
}

void KissTcpLink::EnableKeepAlive() {
  const int fd = int(socket_->socketDescriptor());
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int idle = 30;      // seconds of silence before the first probe
  const int interval = 10;  // seconds between unanswered probes
  const int count = 3;      // unanswered probes that end the connection
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

void KissTcpLink::close() {
  connect_timer_.stop();
  reconnect_timer_.stop();
  closing_ = true;
  socket_->abort();
  DropProbe();  // the connection ends here, not when the duplicate would go
  closing_ = false;
  deframer_.Reset();
  SetState(LinkState::kClosed);
}

void KissTcpLink::SetState(LinkState state) {
  if (state == state_) return;
  state_ = state;
  if (state == LinkState::kConnected || state == LinkState::kPeerClosing || state == LinkState::kError)
    connect_timer_.stop();
  if (state == LinkState::kPeerClosing || state == LinkState::kError) ScheduleReconnect();
  emit stateChanged(state_);
}

void KissTcpLink::OnSocketState(int socket_state) {
  if (closing_) return;
  // A failed or closed connection keeps its state until close().
  if (state_ == LinkState::kPeerClosing || state_ == LinkState::kError) return;
  switch (QAbstractSocket::SocketState(socket_state)) {
    case QAbstractSocket::HostLookupState:
      SetState(LinkState::kResolvingHost);
      break;
    case QAbstractSocket::ConnectingState:
      SetState(LinkState::kConnecting);
      break;
    case QAbstractSocket::ConnectedState:
      DropProbe();
      probe_fd_ = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
      EnableKeepAlive();
      SetState(LinkState::kConnected);
      break;
    case QAbstractSocket::ClosingState:
      SetState(PeerReset() ? LinkState::kError : LinkState::kPeerClosing);
      break;
    case QAbstractSocket::UnconnectedState:
      // Dropped without a word from us: a connection that was up has been
      // closed (or reset) by the peer; an attempt that never got there has
      // failed (the error signal that follows gives the reason).
      if (state_ == LinkState::kConnected) {
        SetState(PeerReset() ? LinkState::kError : LinkState::kPeerClosing);
      } else if (state_ != LinkState::kClosed) {
        SetState(LinkState::kError);
      }
      break;
    default:
      break;
  }
}

void KissTcpLink::OnSocketError(int socket_error) {
  if (closing_) return;
  if (QAbstractSocket::SocketError(socket_error) == QAbstractSocket::RemoteHostClosedError) {
    // Whatever the server sent before it went is still handled.
    HandleArrival();
    if (state_ == LinkState::kError) return;
    SetState(PeerReset() ? LinkState::kError : LinkState::kPeerClosing);
    return;
  }
  DropProbe();  // the connection is lost whatever happened; let it go now
  last_error_ = socket_->errorString();
  if (state_ == LinkState::kPeerClosing) return;  // the close came first; it stays the state shown
  SetState(LinkState::kError);
}

bool KissTcpLink::PeerReset() {
  if (probe_fd_ < 0) return false;
  bool reset = false;
#ifdef TCP_INFO
  // Qt read end-of-stream either way, since it takes ECONNRESET for an orderly
  // close. The kernel knows better: a FIN leaves our end in CLOSE_WAIT (we
  // have not closed it yet, the duplicate holds it open), a RST moves it
  // straight to CLOSE.
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(probe_fd_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
    reset = info.tcpi_state == TCP_CLOSE;
  }
#endif
  DropProbe();
  if (reset) last_error_ = QStringLiteral("The connection was reset by the remote host");
  return reset;
}

void KissTcpLink::DropProbe() {
  if (probe_fd_ < 0) return;
  ::close(probe_fd_);
  probe_fd_ = -1;
}

void KissTcpLink::HandleArrival() {
  const QByteArray arrival = socket_->readAll();
  if (arrival.isEmpty()) return;
  bytes_received_ += std::uint64_t(arrival.size());
  // Held to what a capture's stamp can hold, so the records of the arrival
  // and its capture read back agree to the millisecond.
  last_arrival_ = InstantOfStamp(StampOf(clock_->Now()));
  static const QMetaMethod kFramesSignal = QMetaMethod::fromSignal(&KissTcpLink::framesArrived);
  const bool keep_raw = isSignalConnected(kFramesSignal);
  RawArrival raw{.received_at = last_arrival_, .bytes = {}, .frames = {}};
  if (keep_raw) raw.bytes.reserve(std::size_t(arrival.size()));
  BlockList blocks;
  deframer_.Feed(
      ByteView(reinterpret_cast<const std::uint8_t*>(arrival.constData()), std::size_t(arrival.size())),
      [this, &blocks, &raw, keep_raw](ByteView data) {
        const Frame frame{.command = deframer_.command(), .data = data};
        if (ClassifyFrame(frame) == FrameKind::kTimestamp)
          return;  // a server's receive time: not ours to show
        if (keep_raw) raw.Add(frame.command, data);
        if (!LiveLinkTakes(frame)) {
          ++short_frames_;
          return;
        }
        // A longer frame is cut to the block.
        const ByteView block = BlockOf(data);
        blocks.emplace_back(block.begin(), block.end());
      });
  if (!raw.frames.empty()) emit framesArrived(raw);
  if (blocks.empty()) return;
  emit blocksArrived(blocks);
}

}  // namespace quorvel
