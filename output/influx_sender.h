// SPDX-License-Identifier: GPL-3.0-or-later
// Sends InfluxDB line-protocol points over HTTP, for the command line and the
// window alike, without ever blocking the caller's event loop.
//
// Points are queued in order and POSTed in batches (kBatchPoints points and
// at most kBatchBytes, or whatever waits once kBatchMillis have passed since
// the oldest unsent point arrived), one request at a time so they arrive in
// order. The URL is used as the operator gave it, with precision=s added to
// its query when it names no precision. A token from QUORVEL_INFLUX_TOKEN goes
// in the Authorization header and nowhere else.
//
//   2xx                        the batch is accepted and leaves the queue (once
//                              the status line is in, whatever the body does)
//   no answer, 5xx, 429        the batch stays; sent again after 1 s, 2 s, 4 s ... up to 30 s
//                              (no answer: 60 s without a byte, or 120 s in all)
//   any other 4xx              a configuration error: said once (refused()),
//                              the points stay, and are tried again at the longest pause
//
// Waiting points take at most a few megabytes of memory (SpillQueue): past
// that they wait, in order, in quorvel-unsent-YYYYMMDD-HHMMSS.lp in the
// owner's folder, and are sent from there when the server is back. Whoever
// owns the sender decides when to give up and calls SaveUnsent(), which
// leaves exactly the points not accepted in that file. The queue, the
// retries and the unsent file are every sender's (QueuedHttpSender).
#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "output/line_protocol.h"
#include "output/queued_http_sender.h"
#include "output/spill_queue.h"

namespace quorvel {

// The URL a batch is POSTed to: `url` with precision=s added when its query
// has no precision of its own.
QUrl InfluxWriteUrl(const QUrl& url);

// The URL for points already stamped in `precision` (an unsent file sent
// again): `url` with that precision, whatever its query names; the query's own
// spelling is kept when it names the same one (InfluxDB 1.x's u and n).
QUrl InfluxWriteUrl(const QUrl& url, TimestampPrecision precision);

// The precision the URL's query names (seconds when it names none); false
// with `error` set when it names one this program cannot write (anything but
// s, ms, us and ns, or InfluxDB 1.x's u and n, or two different ones).
bool InfluxUrlPrecision(const QUrl& url, TimestampPrecision& precision, std::string& error);

// The token of every request, from QUORVEL_INFLUX_TOKEN (empty without one).
QByteArray InfluxTokenFromEnvironment();

// Whether a token can go in an HTTP header as it is: no control character
// (a CR or LF would start a header of its own).
bool InfluxTokenIsClean(const QByteArray& token);

class InfluxSender : public QueuedHttpSender {
  Q_OBJECT

 public:
  static constexpr std::size_t kBatchPoints = 5000;
  // A batch never holds more than half of what may wait in memory.
  static constexpr std::size_t kBatchBytes = SpillQueue::kMemoryLimit / 2;
  static constexpr int kBatchMillis = 1000;
  static constexpr int kFirstPauseMillis = 1000;
  static constexpr int kLongestPauseMillis = 30000;
  static constexpr int kTimeoutMillis = 60000;
  static constexpr int kTotalMillis = 120000;

  struct Options {
    QUrl url;
    QByteArray token;  // empty: no Authorization header
    std::size_t batch_points = kBatchPoints;
    std::size_t batch_bytes = kBatchBytes;
    // The memory waiting points may take, and where they wait past it (and
    // when saved): asked when the file is made; empty: the working folder.
    std::size_t memory_limit = SpillQueue::kMemoryLimit;
    std::function<std::string()> unsent_folder;
    int batch_millis = kBatchMillis;
    int first_pause_millis = kFirstPauseMillis;
    int longest_pause_millis = kLongestPauseMillis;
    // A request fails after timeout_millis without a byte moving, and after
    // total_millis in all.
    int timeout_millis = kTimeoutMillis;
    int total_millis = kTotalMillis;
  };

  explicit InfluxSender(Options options, QObject* parent = nullptr);
  ~InfluxSender() override;

  // Queues the points of `lines` (whole lines, each ended by '\n').
  void Add(std::string_view lines);

  // Whether a 4xx other than 429 has been answered (the last answer decides).
  bool refusedByConfiguration() const override { return refused_now_; }

 private:
  HttpRequest Post(std::string& lines) override;
  bool IsRefusal(int status) const override;
  void Refuse(int status, const QByteArray& answer, std::size_t lines) override;
  void Accepted() override { refused_now_ = false; }
  void ForgetRefusals() override;

  Options options_;
  QUrl write_url_;
  bool told_refused_ = false;
  bool refused_now_ = false;
};

}  // namespace quorvel
