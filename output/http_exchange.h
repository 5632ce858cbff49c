// SPDX-License-Identifier: GPL-3.0-or-later
// One request of a sender and its answer, watched so that no server can hold
// the sender up or fill its memory, whatever it answers:
//
//   - the status counts as soon as its line is in (statusArrived()): a 2xx
//     whose body never ends has still accepted what was sent;
//   - of the body only the first kKeptBytes are kept (for the message of a
//     refusal), and at most body_bytes are read at all, whatever the status:
//     past that the connection is dropped, the status stands;
//   - a request fails after `silence_ms` without a byte moving either way,
//     and after `total_ms` in all, however slowly the bytes trickle in;
//   - a request that fails without a status says why in words of its own
//     (failure()): refused, reset, time-out, a TLS handshake that never
//     completes (an https:// URL given for a plain HTTP server).
//
// The exchanges made with the same parent go one after the other over one
// kept-alive connection (an HttpClient, a child of that parent).
//
// done() comes once, when the exchange is over (answered whole, cut off,
// timed out or failed); the owner deletes the exchange afterwards, never
// from within done() itself.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstddef>

#include "output/http_client.h"

namespace quorvel {

class HttpExchange : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kBodyBytes = 64 * 1024;
  static constexpr std::size_t kKeptBytes = 4096;

  struct Limits {
    int silence_ms = 30000;
    int total_ms = 60000;
    std::size_t body_bytes = kBodyBytes;
  };

  // Posts `request` on the next turn of events, over the connection of the
  // parent's HttpClient (made on first use).
  HttpExchange(HttpRequest request, Limits limits, QObject* parent = nullptr);
  ~HttpExchange() override;

  // The HTTP status, 0 while none came (or when none will).
  int status() const { return status_; }
  // The first bytes of the answer's body.
  const QByteArray& body() const { return kept_; }
  // Why no status came, in the operator's words ("connection refused",
  // "time-out: no answer within 30 s", ...); empty when one came.
  QString failure() const;

  // Ends the exchange now (done() follows at once unless it is over).
  void abort();

 signals:
  // The status line is in (once; `status` is 100 or more).
  void statusArrived(int status);
  void done();

 private:
  enum class Cut { kNone, kSilence, kTotal, kBody, kAsked };
  void Start();
  void OnStatus(int status);
  void OnBody(const char* data, qsizetype size);
  void OnFinished(const QString& failure);
  void Moved();
  void CutOff(Cut why);
  void Finish();

  QPointer<HttpClient> client_;  // the parent may delete it first
  HttpRequest request_;
  Limits limits_;
  QTimer silence_;
  QTimer total_;
  QByteArray kept_;
  std::size_t read_ = 0;
  int status_ = 0;
  Cut cut_ = Cut::kNone;
  bool tls_ = false;
  bool encrypted_ = false;
  bool sent_any_ = false;
  bool done_ = false;
  QString failure_;  // the client's words for an end without a whole answer
};

}  // namespace quorvel
