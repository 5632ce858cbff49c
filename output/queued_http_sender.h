// SPDX-License-Identifier: GPL-3.0-or-later
// What every sender of ours to an HTTP server shares (InfluxDB, SatNOGS DB):
// text lines that wait in order in a SpillQueue until the server takes them,
// one request on its way at a time, so the server receives them in the order
// they came, and never a wait for the caller's event loop.
//
//   Add ──> queue (memory, past a few megabytes the unsent file)
//       ──> a batch of the first lines, POSTed ──> the answer:
//
//   2xx              the batch is accepted and leaves the queue (once the
//                    status line is in, whatever the body does)
//   a refusal        the kind of sender says what it does (Refuse()): keep
//                    the lines and try again later, or set them aside
//   anything else    a passing problem (no answer, a time-out, 5xx, 429):
//                    the batch stays; sent again after 1 s, 2 s, 4 s ... up to
//                    the longest pause
//
// A batch goes when batch_lines lines (or batch_bytes) wait, else once
// batch_millis have passed since it was started; a sender of one line per
// request (batch_lines 1) sends each line at once. Whoever owns the sender
// decides when to give up and calls SaveUnsent(), which leaves exactly the
// lines not accepted in the unsent file and starts afresh.
//
// A kind of sender says how a batch becomes a request (Post()), which
// answers are refusals and what becomes of the refused lines (Refuse()).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "output/background_flush.h"
#include "output/http_client.h"
#include "output/spill_queue.h"

namespace quorvel {

class HttpExchange;

class QueuedHttpSender : public QObject {
  Q_OBJECT

 public:
  // How a sender paces its requests, and where its lines wait.
  struct Pacing {
    std::size_t batch_lines = 1;
    std::size_t batch_bytes = SIZE_MAX;
    int batch_millis = 0;
    int first_pause_millis = 1000;
    int longest_pause_millis = 30000;
    // A request fails after timeout_millis without a byte moving, and after
    // total_millis in all.
    int timeout_millis = 30000;
    int total_millis = 60000;
    // The memory waiting lines may take; past it they wait in the unsent
    // file, `<prefix>YYYYMMDD-HHMMSS<suffix>` in the folder asked when the
    // file is made (empty: the working folder).
    std::size_t memory_limit = SpillQueue::kMemoryLimit;
    std::function<std::string()> unsent_folder;
    std::string unsent_prefix;
    std::string unsent_suffix;
    // SaveUnsent() leaves the unsent file's last flush to the disk to a
    // thread of its own and returns at once (the window); its failure comes
    // later, by unsentFileFailed(). Otherwise it waits for the flush.
    bool flush_in_background = false;
  };

  ~QueuedHttpSender() override;

  // Lines not yet accepted (the batch on its way included).
  std::size_t waitingCount() const { return queue_.size(); }
  // Where they wait: in memory, or past its bound in the unsent file.
  const SpillQueue& queue() const { return queue_; }
  // Lines accepted by the server so far.
  std::uint64_t acceptedCount() const { return accepted_; }
  // When a batch was last answered for good, or the sender made (or started
  // afresh), before that.
  std::chrono::steady_clock::time_point lastProgress() const { return last_progress_; }
  // Whether the server's last word was a refusal it will say again as long
  // as nothing changes on this side (a setting to mend).
  virtual bool refusedByConfiguration() const { return false; }

  // Whether a batch is on its way and not yet answered for good.
  bool sending() const;
  // Sends no new batch: the one on its way still gets its answer (the work
  // stops, and its lines should end up either accepted or in the unsent
  // file, not both). Stop() or SaveUnsent() follow.
  void Hold();

  // Sends whatever waits now instead of after the batch time.
  void Flush();
  // The same, and cuts short the pause before a retry (once, when the work
  // stops: one last try before the lines are written to a file).
  void SendNow();
  // Stops sending: the request on its way is dropped, its lines stay waiting.
  void Stop();
  // From now on lines only wait on disk (for an owner that has given up on
  // the server and stopped the sender).
  void KeepOnDisk() { queue_.KeepOnDisk(); }

  // The lines not accepted, in order.
  std::string Unsent() const { return queue_.Contents(); }
  // Stops sending and leaves the lines not accepted, in order, in the unsent
  // file; the sender starts afresh afterwards (sends again when lines are
  // added, says a refusal again).
  SpillQueue::Saved SaveUnsent();

 signals:
  // A batch was accepted.
  void progressed();
  // The server refused lines; `message` says so plainly (once per kind of
  // refusal, as the sender decides).
  void refused(const QString& message);
  // A passing problem: the server is away or busy; the batch is sent again
  // after `pause_ms`.
  void retrying(const QString& reason, int pause_ms);
  // The disk did not take an unsent file after SaveUnsent() had written it
  // (its last flush runs on a thread of its own): "cannot write PATH: why".
  void unsentFileFailed(const QString& message);

 protected:
  QueuedHttpSender(Pacing pacing, QObject* parent);

  // The request for the batch `lines` (whole lines back to back, each ended
  // by '\n'); the sender may take the text (it is not read afterwards).
  virtual HttpRequest Post(std::string& lines) = 0;
  // Whether an answer that is neither 2xx nor a passing problem (none, 5xx,
  // 429) refuses the batch.
  virtual bool IsRefusal(int status) const = 0;
  // The batch of `lines` lines was refused with `status` (`answer`: the first
  // bytes of the server's words): drop it with DropBatch() and go on, or keep
  // it and RetryAfter() a pause.
  virtual void Refuse(int status, const QByteArray& answer, std::size_t lines) = 0;
  // A batch was accepted, before progressed() is said.
  virtual void Accepted() {}
  // Writes every line not accepted to the unsent file (SaveUnsent(), with
  // the sender stopped).
  virtual SpillQueue::Saved SaveLines() { return queue_.Save(); }
  // Forgets the refusals said, as a sender started afresh does.
  virtual void ForgetRefusals() {}

  // Queues whole lines, and sends when a batch is due.
  void Push(std::string_view line);
  void PushLines(std::string_view text, std::size_t count);
  // Sends now when a batch is due, else starts the batch time.
  void Schedule();
  // The refused batch leaves the queue (kept elsewhere by the sender), and
  // the next one goes.
  void DropBatch(std::size_t lines);
  // Sends again after `pause_ms`.
  void RetryAfter(int pause_ms);

  const Pacing& pacing() const { return pacing_; }
  // Options for a queue of lines that leave in the unsent file too.
  SpillQueue::Options UnsentFile();
  SpillQueue& waiting() { return queue_; }

 private:
  void SendBatch();
  void OnStatus(int status);
  void OnDone();
  void Accept();

  Pacing pacing_;
  QObject network_;  // parent of the exchanges and of their kept-alive connection
  QTimer timer_;
  // The unsent file's last flush; outlives the queues, and waits for it when
  // the sender goes.
  BackgroundFlush flush_;
  SpillQueue queue_;
  std::size_t in_flight_ = 0;  // lines at the front of queue_ on their way
  std::string batch_;
  HttpExchange* exchange_ = nullptr;
  bool settled_ = false;  // the batch on its way is accepted already
  bool holding_ = false;
  int pause_ms_ = 0;  // the pause before the next retry; 0 while all is well
  bool waiting_to_retry_ = false;
  bool stopped_ = false;
  std::uint64_t accepted_ = 0;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace quorvel
