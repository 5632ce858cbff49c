// SPDX-License-Identifier: GPL-3.0-or-later
// KissTcpLink: the live way in. A TCP client of a KISS server (by default on
// this machine, port 8100) that turns the received byte stream into 600-byte
// telemetry blocks.
//
// All bytes waiting at a data arrival are fed to one KissDeframer, so every
// frame the arrival completes is handed on, in order, and a frame split across
// arrivals is completed by the next one. A frame's block is its first 600 data
// bytes; a shorter frame is not telemetry and is counted, not decoded. Each
// arrival that completes at least one block gives one blocksArrived signal, so
// the window refreshes once per arrival, after all of its blocks are ingested.
//
// Every arrival takes one reading of the clock: it is the receive time of
// the records of that arrival and of the raw frames handed to a capture
// (framesArrived, emitted before blocksArrived), so a capture read back gives
// the receive times the operator saw.
//
// The connection state (LinkState, numbered 0..9), which the window's link
// box polls once a second for its state text and lamp. An attempt that does
// not connect within the connect timeout fails (9). Without reconnection,
// after the server closes (8) or the connection fails (9) the link stays so
// until close() and a new connectToServer(); with it, the link keeps that
// state for the reconnect wait and then connects again with a fresh deframer
// (a frame cut by the drop is discarded), until close(). Connected sockets
// have TCP keepalive on with short settings, so a peer gone dead behind a
// silent network fails the link within about a minute, while mere silence
// (a satellite out of view) does not. A server that
// resets the connection (RST) has failed it (9), not closed it: QTcpSocket
// reports both alike, so the link tells them apart itself (see PeerReset).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "decode/telemetry.h"
#include "decode/time_services.h"
#include "input/frame.h"
#include "input/kiss.h"
#include "input/link_defaults.h"

class QTcpSocket;

namespace quorvel {

// The connection states, behind the state text and lamp the operator
// watches. Each keeps its number 0 to 9, the numbering the station's
// documents and the operator's tools use. The link passes through
// 0, 4, 6, 7, 8 and 9; 1, 2, 3 and 5 belong to the numbering but the client
// never takes them.
enum class LinkState : int {
  kClosed = 0,
  kOpen = 1,
  kListening = 2,
  kConnectionPending = 3,
  kResolvingHost = 4,
  kHostResolved = 5,
  kConnecting = 6,
  kConnected = 7,
  kPeerClosing = 8,
  kError = 9,
};

// How a state reads for the operator: the window's state text (Label2) and
// the lines of the command-line listener.
struct LinkStateCaption {
  QString text;
};

// The caption of a state ("Closed", "Connected", "Error", ...); a value
// outside the ten states gives an empty text.
LinkStateCaption LinkStateText(LinkState state);

using BlockList = std::vector<Bytes>;

class KissTcpLink : public QObject {
  Q_OBJECT

 public:
  static constexpr quint16 kDefaultPort = kDefaultLinkPort;
  static inline const QString kDefaultHost = QString::fromLatin1(kDefaultLinkHost);
  static constexpr int kDefaultConnectTimeoutSeconds = 10;

  explicit KissTcpLink(QObject* parent = nullptr);
  ~KissTcpLink() override;

  // Where connectToServer() goes; set from conf.ini at start-up.
  void setRemoteHost(const QString& host);
  QString remoteHost() const { return host_; }
  // Refuses (returns false, keeps the old port) a port outside 1..65535.
  bool setRemotePort(int port);
  quint16 remotePort() const { return port_; }

  // Starts connecting to the remote host and port. Refused (false) unless the
  // link is closed (kClosed): after a failure or a peer close, close() first.
  bool connectToServer();
  // Drops the connection (or the attempt) at once; the state becomes kClosed.
  void close();

  // How long an attempt may take before it fails (kError); at least 1 s.
  void setConnectTimeoutSeconds(int seconds);
  int connectTimeoutSeconds() const { return connect_timeout_ms_ / 1000; }
  // Seconds to wait after a drop before connecting again; 0: no reconnection.
  void setReconnectSeconds(int seconds);
  int reconnectSeconds() const { return reconnect_ms_ / 1000; }
  // Whether a reconnection is waiting, and the whole seconds left (rounded up).
  bool reconnectPending() const { return reconnect_timer_.isActive(); }
  int reconnectSecondsLeft() const;

  // The clock read once per arrival (the process clock unless replaced).
  void setClock(const Clock& clock) { clock_ = &clock; }
  // The receive time of the latest arrival, for the records of its blocks.
  UnixMillis lastArrivalMillis() const { return last_arrival_; }

  LinkState state() const { return state_; }
  // The socket's explanation of the last failure (kError), for a status line.
  QString lastError() const { return last_error_; }

  // Bytes received on this connection.
  std::uint64_t bytesReceived() const { return bytes_received_; }
  // Frames of this connection too short to be a block (fewer than 600 data
  // bytes), and raw frames over the deframer's limit that were discarded.
  std::uint64_t shortFramesIgnored() const { return short_frames_; }
  std::size_t oversizeFramesDiscarded() const { return deframer_.OversizeFramesDiscarded(); }

 signals:
  // All blocks that one arrival completed, in stream order; never empty.
  void blocksArrived(const quorvel::BlockList& blocks);
  // Every frame one arrival completed, raw (a capture's input); emitted
  // before blocksArrived of the same arrival, only while something listens.
  void framesArrived(const quorvel::RawArrival& arrival);
  // The state changed (the window may also just poll state()).
  void stateChanged(LinkState state);

 private:
  void HandleArrival();
  void StartAttempt();
  void OnConnectTimeout();
  void ScheduleReconnect();
  void EnableKeepAlive();
  void OnSocketState(int socket_state);
  void OnSocketError(int socket_error);
  void SetState(LinkState state);
  // Whether the connection that just went down was reset by the peer. Asked
  // once per connection; it also lets go of the probe descriptor.
  bool PeerReset();
  void DropProbe();

  QTcpSocket* socket_;
  QString host_ = kDefaultHost;
  quint16 port_ = kDefaultPort;
  LinkState state_ = LinkState::kClosed;
  bool closing_ = false;  // close() is tearing the socket down: its signals are ours
  QString last_error_;
  // A duplicate of the connected socket's descriptor. Qt closes its own
  // descriptor before it reports the peer gone; through this one the kernel
  // can still be asked how the connection ended. -1 when none is held.
  int probe_fd_ = -1;
  KissDeframer deframer_;
  std::uint64_t bytes_received_ = 0;
  std::uint64_t short_frames_ = 0;
  const Clock* clock_;
  UnixMillis last_arrival_{};
  int connect_timeout_ms_ = kDefaultConnectTimeoutSeconds * 1000;
  int reconnect_ms_ = 0;
  QTimer connect_timer_;
  QTimer reconnect_timer_;
};

}  // namespace quorvel
