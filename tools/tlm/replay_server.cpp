// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/replay_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "input/kiss.h"
#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

namespace {

QString PeerName(const QTcpSocket* socket) {
  return socket->peerAddress().toString() + ":" + QString::number(socket->peerPort());
}

}  // namespace

ReplayServer::ReplayServer(const std::vector<Bytes>& blocks, Options options) : options_(options) {
  offsets_.reserve(blocks.size() + 1);
  offsets_.push_back(0);
  for (const Bytes& block : blocks) {
    AppendKissFrame(frames_, block);
    offsets_.push_back(frames_.size());
  }
  resume_.setSingleShot(true);
  resume_.setInterval(kAcceptPauseMillis);
  QObject::connect(&resume_, &QTimer::timeout, [this] {
    if (acceptable_) acceptable_->setEnabled(true);
  });
  if (options_.blocks_per_second > 0) {
    // The schedule is kept by each client's clock; the tick only has to come
    // often enough for the rate (and at least ten times a second).
    const double interval_ms = std::clamp(1000.0 / options_.blocks_per_second, 1.0, 100.0);
    tick_.setInterval(static_cast<int>(interval_ms));
    QObject::connect(&tick_, &QTimer::timeout, [this] { OnTick(); });
  }
}

ReplayServer::~ReplayServer() {
  for (auto& c : clients_) {
    QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
    c->socket->abort();
    delete c->socket;
  }
}

bool ReplayServer::Listen(const QHostAddress& address, quint16 port, QString* error) {
  if (!server_.listen(address, port)) {
    if (error != nullptr) *error = server_.errorString();
    return false;
  }
  // Clients are accepted here, not by QTcpServer: once it has met a socket
  // with nothing to accept, it no longer tells running out of descriptors
  // from that, and tries again and again without end.
  server_.pauseAccepting();
  acceptable_ = std::make_unique<QSocketNotifier>(server_.socketDescriptor(), QSocketNotifier::Read);
  QObject::connect(acceptable_.get(), &QSocketNotifier::activated, [this] { AcceptClients(); });
  return true;
}

void ReplayServer::AcceptClients() {
  for (;;) {
    const int fd =
        accept4(static_cast<int>(server_.socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      auto* socket = new QTcpSocket;
      if (socket->setSocketDescriptor(fd)) {
        AddClient(socket);
      } else {
        delete socket;
        close(fd);
      }
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors (or of memory for one more socket): clients that
    // leave give descriptors back, so accepting pauses and starts again a
    // moment later. Said once, and again only if it still happens a minute
    // later, so a crowd of clients does not flood the log.
    if (!accept_trouble_said_ || since_trouble_said_.elapsed() > kAcceptTroubleRepeatMillis) {
      accept_trouble_said_ = true;
      since_trouble_said_.start();
      PrintWarning(std::string("cannot accept a client (") + std::strerror(errno) + "); trying again every " +
                   std::to_string(kAcceptPauseMillis) + " ms");
    }
    acceptable_->setEnabled(false);
    resume_.start();
    return;
  }
}

void ReplayServer::AddClient(QTcpSocket* socket) {
  // What a client sends is read and dropped, never kept: a client that
  // writes and writes costs the server nothing.
  socket->setReadBufferSize(kDiscardBufferSize);
  QObject::connect(socket, &QTcpSocket::readyRead, socket,
                   [socket] { socket->skip(socket->bytesAvailable()); });
  auto client = std::make_unique<Client>();
  client->socket = socket;
  client->name = PeerName(socket);
  client->since_connect.start();
  PrintNote(("client " + client->name + " connected").toStdString());
  // Queued, so a client never leaves the list while the list is being walked.
  QObject::connect(
      socket, &QTcpSocket::disconnected, socket, [this, socket] { Remove(socket); }, Qt::QueuedConnection);
  if (options_.blocks_per_second <= 0) {
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
      for (auto& c : clients_) {
        if (c->socket == socket) Pump(*c);
      }
    });
  }
  clients_.push_back(std::move(client));
  Pump(*clients_.back());
  if (options_.blocks_per_second > 0 && !tick_.isActive()) tick_.start();
}

void ReplayServer::OnTick() {
  for (auto& c : clients_) Pump(*c);
}

void ReplayServer::Pump(Client& client) {
  const std::size_t count = block_count();
  if (client.finished || count == 0) return;
  std::uint64_t due = UINT64_MAX;
  if (options_.blocks_per_second > 0) {
    // The first block goes out at once, then one every 1/rate seconds.
    const double elapsed_s = static_cast<double>(client.since_connect.nsecsElapsed()) / 1e9;
    due = static_cast<std::uint64_t>(std::floor(elapsed_s * options_.blocks_per_second)) + 1;
  }
  while (client.sent < due && client.socket->bytesToWrite() < options_.max_backlog) {
    if (!options_.loop && client.sent >= count) break;
    const std::size_t i = static_cast<std::size_t>(client.sent % count);
    const auto* data = reinterpret_cast<const char*>(frames_.data() + offsets_[i]);
    client.socket->write(data, static_cast<qint64>(offsets_[i + 1] - offsets_[i]));
    ++client.sent;
  }
  if (!options_.loop && client.sent >= count) {
    client.finished = true;
    PrintNote(("client " + client.name + ": all " + QString::number(count) + " blocks sent").toStdString());
  }
}

void ReplayServer::Remove(QTcpSocket* socket) {
  const auto it =
      std::find_if(clients_.begin(), clients_.end(), [socket](const auto& c) { return c->socket == socket; });
  if (it == clients_.end()) return;
  PrintNote(("client " + (*it)->name + " disconnected after " + QString::number((*it)->sent) + " blocks")
                .toStdString());
  clients_.erase(it);
  socket->deleteLater();
}

}  // namespace quorvel::tlm
