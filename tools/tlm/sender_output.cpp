// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/sender_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <algorithm>
#include <utility>

#include "tools/tlm/commands.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

// The time without progress before the server is given up (by Pace(), and
// at the end).
constexpr std::chrono::seconds kSenderPatience{60};
// After a stop signal, how long the request on its way may wait for its answer.
constexpr std::chrono::milliseconds kSenderAnswerGrace{2000};

}  // namespace

SenderOutput::SenderOutput(std::unique_ptr<QueuedHttpSender> sender, Words words, std::size_t pace_margin,
                           OnStop on_stop)
    : sender_(std::move(sender)), words_(std::move(words)), pace_margin_(pace_margin), on_stop_(on_stop) {
  QObject::connect(sender_.get(), &QueuedHttpSender::refused, [this](const QString& message) {
    problem_ = message.toStdString();
    PrintError(problem_);
  });
  QObject::connect(sender_.get(), &QueuedHttpSender::retrying, [this](const QString& reason, int) {
    if (said_retrying_) return;
    said_retrying_ = true;  // once per outage: the lines wait, nothing more to tell
    // A server that fails every other request is said once a minute at most.
    problem_ = words_.server + " not reachable (" + reason.toStdString() + ")";
    warnings_.Say(problem_ + ": " + words_.line + "s wait and are sent again");
  });
  QObject::connect(sender_.get(), &QueuedHttpSender::progressed, [this] {
    said_retrying_ = false;
    problem_.clear();
  });
}

std::string SenderOutput::Count(std::size_t n) const {
  return std::to_string(n) + " " + words_.line + (n == 1 ? "" : "s");
}

std::string SenderOutput::SaveUnsent() {
  // Its messages are said on standard error as the end goes.
  Finish(Wait::kNot);
  return {};
}

bool SenderOutput::ShouldGiveUp(std::chrono::steady_clock::time_point since) const {
  if (sender_->refusedByConfiguration()) return true;
  return std::chrono::steady_clock::now() - std::max(sender_->lastProgress(), since) > kSenderPatience;
}

void SenderOutput::GiveUp() {
  given_up_ = true;
  sender_->Stop();
  GaveUp();
}

void SenderOutput::Pace(OnStop on_stop) {
  if (given_up_ || held_ || finished()) return;
  QCoreApplication::processEvents();
  const SpillQueue& queue = sender_->queue();
  while (queue.spilled() || queue.memory_bytes() + pace_margin_ >= queue.memory_limit()) {
    if (on_stop == OnStop::kReturn && StopSignals::Caught() != 0) return;
    ThrowIfStopped();
    if (ShouldGiveUp({})) {
      GiveUp();
      return;
    }
    ReportWaiting();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
}

void SenderOutput::HoldBack() {
  if (held_) return;
  held_ = true;
  sender_->Hold();
  const auto until = std::chrono::steady_clock::now() + kSenderAnswerGrace;
  while (sender_->sending() && !StopSignals::Repeated() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  sender_->Stop();
}

int SenderOutput::Finish(Wait wait, bool to_stdout) {
  if (finished()) return finished_status_;
  if (wait == Wait::kForTheServer && !given_up_ && StopSignals::Caught() == 0) {
    sender_->SendNow();
    // The minute without progress counts from the end of the work at the
    // earliest: a long outage during a pass still gets its minute here.
    const auto started = std::chrono::steady_clock::now();
    bool said = false;
    while (sender_->waitingCount() > 0 && StopSignals::Caught() == 0 && !ShouldGiveUp(started)) {
      if (!said && std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) {
        said = true;
        PrintNote("waiting for " + words_.server + " to " + words_.take + " " +
                  Count(sender_->waitingCount()) + " (until " + std::to_string(kSenderPatience.count()) +
                  " s pass without progress; Ctrl-C writes them to a file at once)");
      }
      ReportWaiting();
      sender_->Flush();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (sender_->waitingCount() > 0 && StopSignals::Caught() == 0) NoteStalledAtEnd();
  }
  if (const int s = StopSignals::Caught(); s != 0) NoteStopping(s);
  HoldBack();
  warnings_.SayTheRest();
  const std::uint64_t accepted = sender_->acceptedCount();
  const SpillQueue::Saved saved = SaveLines();
  SayFinished(accepted, saved, to_stdout);
  finished_status_ = saved.path.empty() && saved.lost == 0 ? kExitOk : kExitInputError;
  return finished_status_;
}

}  // namespace quorvel::tlm
