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
// leaves exactly the points not accepted in that file.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "output/line_protocol.h"
#include "output/spill_queue.h"

namespace quorvel {

class HttpExchange;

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

class InfluxSender : public QObject {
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

  // Points not yet accepted (the batch on its way included).
  std::size_t waitingCount() const { return queue_.size(); }
  // Where they wait: in memory, or past its bound in the unsent file.
  const SpillQueue& queue() const { return queue_; }
  // Points accepted by the server so far.
  std::uint64_t acceptedCount() const { return accepted_; }
  // When a batch was last accepted (or the sender made, before that).
  std::chrono::steady_clock::time_point lastProgress() const { return last_progress_; }
  // Whether a 4xx other than 429 has been answered (the last answer decides).
  bool refusedByConfiguration() const { return refused_now_; }

  // Whether a batch is on its way and not yet answered for good.
  bool sending() const;
  // Sends no new batch: the one on its way still gets its answer (the work
  // stops). Stop() or SaveUnsent() follow.
  void Hold();

  // Sends whatever waits now instead of after the batch time.
  void Flush();
  // The same, and cuts short the pause before a retry (once, when the work
  // stops: one last try before the points are written to a file).
  void SendNow();
  // Stops sending: the request on its way is dropped, its points stay waiting.
  void Stop();
  // From now on points only wait on disk (for an owner that has given up on
  // the server and stopped the sender).
  void KeepOnDisk() { queue_.KeepOnDisk(); }

  // The points not accepted, in order, as line protocol.
  std::string Unsent() const { return queue_.Contents(); }
  // Stops sending and leaves the points not accepted, in order, in the unsent
  // file; the sender starts afresh afterwards (and sends again when points
  // are added).
  SpillQueue::Saved SaveUnsent();

 signals:
  // A batch was accepted.
  void progressed();
  // The server refused the points for a reason of configuration (once per
  // sender); `message` says so plainly.
  void refused(const QString& message);
  // A passing problem: the server is down or busy; sending is retried.
  void retrying(const QString& reason, int pause_ms);

 private:
  void Schedule();
  void SendBatch();
  void OnStatus(int status);
  void OnDone();
  void Accept();
  void Retry(int pause_ms);

  Options options_;
  QUrl write_url_;
  QNetworkAccessManager network_;
  QTimer timer_;
  SpillQueue queue_;
  std::size_t in_flight_ = 0;  // points at the front of queue_ on their way
  std::string body_;
  HttpExchange* exchange_ = nullptr;
  bool settled_ = false;  // the batch on its way is accepted already
  bool holding_ = false;
  int pause_ms_ = 0;  // the pause before the next retry; 0 while all is well
  bool waiting_to_retry_ = false;
  bool told_refused_ = false;
  bool refused_now_ = false;
  bool stopped_ = false;
  std::uint64_t accepted_ = 0;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace quorvel
