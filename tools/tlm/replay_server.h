// SPDX-License-Identifier: GPL-3.0-or-later
// A KISS TCP server that replays recorded telemetry blocks, so the live link
// can be tried without a radio. Every client that connects receives the
// recording from its first block, each block as one KISS frame (FEND, command
// byte 00, escaped data, FEND), at the chosen rate or as fast as it reads.
// A client never has more than a small backlog queued for it: a slow reader
// makes its own replay wait instead of growing the server's memory. What
// clients send is read and dropped. When the process runs out of file
// descriptors, accepting pauses briefly and starts again, said once.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decode/telemetry.h"

class QTcpSocket;

namespace quorvel::tlm {

class ReplayServer {
 public:
  struct Options {
    double blocks_per_second = 1;    // 0: as fast as each client takes them
    bool loop = false;               // start again after the last block
    qint64 max_backlog = 64 * 1024;  // bytes queued for one client at most
  };

  ReplayServer(const std::vector<Bytes>& blocks, Options options);
  ~ReplayServer();

  // Starts listening; false with a reason in *error when the address or port
  // cannot be bound.
  bool Listen(const QHostAddress& address, quint16 port, QString* error);
  quint16 port() const { return server_.serverPort(); }
  std::size_t block_count() const { return offsets_.size() - 1; }

 private:
  struct Client {
    QTcpSocket* socket = nullptr;
    QString name;            // peer address and port, for the messages
    std::uint64_t sent = 0;  // blocks written so far (loops included)
    QElapsedTimer since_connect;
    bool finished = false;
  };

  static constexpr int kAcceptPauseMillis = 500;
  static constexpr qint64 kAcceptTroubleRepeatMillis = 60000;
  static constexpr qint64 kDiscardBufferSize = 16 * 1024;

  void AcceptClients();
  void AddClient(QTcpSocket* socket);
  void OnTick();
  void Pump(Client& client);
  void Remove(QTcpSocket* socket);

  Options options_;
  Bytes frames_;                      // every block KISS-encoded, back to back
  std::vector<std::size_t> offsets_;  // frame i is frames_[offsets_[i], offsets_[i+1])
  QTcpServer server_;
  QTimer tick_;
  std::unique_ptr<QSocketNotifier> acceptable_;  // the listening socket has clients waiting
  QTimer resume_;                                // accepting again after running out of descriptors
  bool accept_trouble_said_ = false;
  QElapsedTimer since_trouble_said_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace quorvel::tlm
