// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/queued_http_sender.h"

#include <algorithm>
#include <utility>

#include "output/http_exchange.h"

namespace quorvel {

// The queue is built from UnsentFile(), which reads pacing_ and takes the address of flush_; both
// are declared before queue_, so they are set up first. The flush callback may run on the flush's
// own thread, and the queued invokeMethod carries the message over before emitting.
QueuedHttpSender::QueuedHttpSender(Pacing pacing, QObject* parent)
    : QObject(parent),
      pacing_(std::move(pacing)),
      flush_([this](const std::string& why) {
        // Said on the sender's own thread.
        QMetaObject::invokeMethod(
            this, [this, message = QString::fromStdString(why)] { emit unsentFileFailed(message); },
            Qt::QueuedConnection);
      }),
      queue_(UnsentFile()),
      last_progress_(std::chrono::steady_clock::now()) {
  timer_.setSingleShot(true);
  // One timer serves both the batch time and the retry pause; clearing waiting_to_retry_ here lets
  // SendBatch go after a pause.
  connect(&timer_, &QTimer::timeout, this, [this] {
    waiting_to_retry_ = false;
    SendBatch();
  });
}

QueuedHttpSender::~QueuedHttpSender() { Stop(); }

SpillQueue::Options QueuedHttpSender::UnsentFile() {
  return SpillQueue::Options{.folder = pacing_.unsent_folder,
                             .name_prefix = pacing_.unsent_prefix,
                             .name_suffix = pacing_.unsent_suffix,
                             .memory_limit = pacing_.memory_limit,
                             .flush = pacing_.flush_in_background ? &flush_ : nullptr};
}

void QueuedHttpSender::Push(std::string_view line) {
  queue_.Push(line);
  Schedule();
}

void QueuedHttpSender::PushLines(std::string_view text, std::size_t count) {
  queue_.PushLines(text, count);
  Schedule();
}

void QueuedHttpSender::Schedule() {
  // While a request is out or a pause runs nothing starts; OnDone and the timer call back in.
  if (stopped_ || holding_ || exchange_ != nullptr || waiting_to_retry_ || queue_.empty()) return;
  // With batch_lines 1 each line goes at once. With batch_lines 500 and three lines waiting, the
  // timer starts; it is not restarted by later lines, so the batch time counts from the first of
  // them.
  if (queue_.size() >= pacing_.batch_lines || queue_.memory_bytes() >= pacing_.batch_bytes) {
    timer_.stop();
    SendBatch();
  } else if (!timer_.isActive()) {
    timer_.start(pacing_.batch_millis);
  }
}

void QueuedHttpSender::Flush() {
  if (stopped_ || exchange_ != nullptr || waiting_to_retry_ || queue_.empty()) return;
  timer_.stop();
  SendBatch();
}

void QueuedHttpSender::SendNow() {
  if (stopped_ || exchange_ != nullptr || queue_.empty()) return;
  // Unlike Flush, a retry pause is cut short too: the flag and the timer are both cleared.
  waiting_to_retry_ = false;
  timer_.stop();
  SendBatch();
}

// False once a 2xx status line has come, even while the body still streams.
bool QueuedHttpSender::sending() const { return exchange_ != nullptr && !settled_; }

void QueuedHttpSender::Hold() { holding_ = true; }

void QueuedHttpSender::SendBatch() {
  if (stopped_ || holding_ || exchange_ != nullptr || queue_.empty()) return;
  batch_.clear();
  // Front copies the first lines into batch_ without removing them; they leave the queue only
  // through Pop in Accept or DropBatch.
  in_flight_ = queue_.Front(pacing_.batch_lines, pacing_.batch_bytes, batch_);
  if (in_flight_ == 0) {
    // The unsent file cannot be read back: said like a server that is away,
    // and tried again at the longest pause.
    emit retrying(QString::fromStdString(queue_.error()), pacing_.longest_pause_millis);
    RetryAfter(pacing_.longest_pause_millis);
    return;
  }
  HttpRequest request = Post(batch_);
  batch_.clear();
  settled_ = false;
  const HttpExchange::Limits limits{.silence_ms = pacing_.timeout_millis, .total_ms = pacing_.total_millis};
  // The exchange is parented to network_; exchange_ being non-null blocks every other send path
  // until OnDone.
  exchange_ = new HttpExchange(std::move(request), limits, &network_);
  connect(exchange_, &HttpExchange::statusArrived, this, [this](int status) { OnStatus(status); });
  connect(exchange_, &HttpExchange::done, this, [this] { OnDone(); });
}

void QueuedHttpSender::Accept() {
  settled_ = true;
  // The batch is still at the queue's front, since new lines only join at the back, so popping
  // in_flight_ removes exactly the lines sent.
  queue_.Pop(in_flight_);
  accepted_ += in_flight_;
  in_flight_ = 0;
  pause_ms_ = 0;
  Accepted();
  last_progress_ = std::chrono::steady_clock::now();
  emit progressed();
}

void QueuedHttpSender::OnStatus(int status) {
  // Accepted as soon as the server says so: the rest of its answer changes
  // nothing, and may never end.
  if (status >= 200 && status < 300) Accept();
}

void QueuedHttpSender::OnDone() {
  HttpExchange* exchange = exchange_;
  exchange_ = nullptr;
  // Deleted on the next turn of events, whoever runs them: deleteLater()
  // waits for an event loop's exec(), which decode and submit never run.
  QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  const int status = exchange->status();
  // A 2xx seen only at the end is accepted here. When OnStatus already accepted the batch, it is
  // not popped twice, and settled_ is reset for the next batch either way.
  if (!std::exchange(settled_, false) && status >= 200 && status < 300) {
    Accept();
    settled_ = false;
  }
  if (status >= 200 && status < 300) {
    // A full batch goes at once; a partial one waits for the batch time.
    Schedule();
    return;
  }
  const std::size_t lines = std::exchange(in_flight_, 0);
  if (IsRefusal(status)) {
    Refuse(status, exchange->body(), lines);
    return;
  }
  const QString reason = status != 0 ? QStringLiteral("HTTP %1").arg(status) : exchange->failure();
  // The pause doubles from first_pause_millis up to longest_pause_millis (1000, 2000, 4000 ...
  // 30000). Accept and DropBatch reset it to 0.
  pause_ms_ =
      pause_ms_ == 0 ? pacing_.first_pause_millis : std::min(pause_ms_ * 2, pacing_.longest_pause_millis);
  emit retrying(reason, pause_ms_);
  RetryAfter(pause_ms_);
}

// Nothing is sent from here; the kind of sender calls Schedule afterwards.
void QueuedHttpSender::DropBatch(std::size_t lines) {
  queue_.Pop(lines);
  pause_ms_ = 0;
  last_progress_ = std::chrono::steady_clock::now();
}

void QueuedHttpSender::RetryAfter(int pause_ms) {
  if (stopped_) return;
  waiting_to_retry_ = true;
  timer_.start(pause_ms);
}

void QueuedHttpSender::Stop() {
  stopped_ = true;
  timer_.stop();
  if (exchange_ != nullptr) {
    HttpExchange* exchange = exchange_;
    exchange_ = nullptr;
    if (!settled_) in_flight_ = 0;
    settled_ = false;
    // Disconnecting before the abort keeps the aborted exchange's done from reaching OnDone, so
    // its lines stay at the front of the queue.
    exchange->disconnect(this);
    exchange->abort();
    QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  }
}

SpillQueue::Saved QueuedHttpSender::SaveUnsent() {
  Stop();
  // The sender is stopped, so no exchange touches the queue while its lines are written.
  SpillQueue::Saved saved = SaveLines();
  // Afresh: the next line is sent at once, a refusal is said again.
  stopped_ = false;
  holding_ = false;
  waiting_to_retry_ = false;
  pause_ms_ = 0;
  ForgetRefusals();
  last_progress_ = std::chrono::steady_clock::now();
  return saved;
}

}  // namespace quorvel
