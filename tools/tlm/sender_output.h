// SPDX-License-Identifier: GPL-3.0-or-later
// What a command does with a sender to a server (--influx-url, --sids-url),
// whatever it sends: it paces itself to the server, holds back when the work
// stops, and at the end waits for the server, leaves what was not accepted in
// the unsent file and says so.
//
// A command that reads far faster than a server takes lines (decode, submit)
// paces itself: while the lines waiting fill the memory set aside for them,
// it lets the sender work before reading on, and gives up on the server after
// a configuration error or 60 s without progress (the rest of the input then
// goes straight to the file). At the end it keeps sending until every line is
// accepted or 60 s pass without progress, saying how it goes. After a stop
// signal the request on its way gets a short moment for its answer (a second
// signal cuts it short), so that its lines end up either accepted or in the
// file, not both; then every line not accepted goes to the file.
//
// Each output says what its lines are and how its server is named, and words
// the end (SayFinished()).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/live_output.h"
#include "output/queued_http_sender.h"
#include "output/spill_queue.h"
#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

class SenderOutput : public LiveOutput {
 public:
  enum class OnStop { kThrow, kReturn };
  enum class Wait { kForTheServer, kNot };

  virtual ~SenderOutput() = default;
  SenderOutput(const SenderOutput&) = delete;
  SenderOutput& operator=(const SenderOutput&) = delete;

  // The server as the messages name it ("InfluxDB", "SatNOGS DB").
  std::string name() const override { return words_.server; }
  // Why the server does not take what waits (away, or refusing), while it
  // does not.
  std::string problem() const override { return problem_; }
  std::size_t waitingCount() const override { return sender_->waitingCount(); }

  // Lets the sender work, and waits while the memory for waiting lines is
  // full (or gives up on the server). After a stop signal it throws
  // Interrupted (kThrow), or returns at once for the caller to look
  // (kReturn); Pace() does what the output is made for.
  void Pace(OnStop on_stop);
  void Pace() { Pace(on_stop_); }
  // The work stops: the request on its way gets a short moment for its
  // answer (cut short by a second stop signal), then nothing more is sent;
  // lines added from now on only wait for the unsent file.
  void HoldBack();

  // The end of the work. kForTheServer: waits until every line is accepted,
  // or 60 s pass without progress (or a stop signal comes); kNot: at once.
  // The lines not accepted are left in the unsent file, and the output says
  // how it ended (on standard output where `to_stdout` and the output has
  // something for it). Returns the exit status: 0 when every line was
  // accepted. A second call only returns it.
  int Finish(Wait wait, bool to_stdout = false);
  int Finish(bool wait_for_server) override {
    return Finish(wait_for_server ? Wait::kForTheServer : Wait::kNot);
  }
  // The end without waiting (Finish(Wait::kNot)): a command's output ends once.
  std::string SaveUnsent() override;
  bool finished() const { return finished_status_ >= 0; }

  std::uint64_t AcceptedCount() const { return sender_->acceptedCount(); }

 protected:
  // How the messages name what is sent and the server.
  struct Words {
    std::string server;  // "InfluxDB"
    std::string line;    // one line sent: "point"
    std::string take;    // what the server does with it at the end: "accept"
  };
  // `pace_margin`: the memory Pace() leaves free for the next piece of input.
  SenderOutput(std::unique_ptr<QueuedHttpSender> sender, Words words, std::size_t pace_margin,
               OnStop on_stop);

  QueuedHttpSender& sender() const { return *sender_; }
  // Whether Pace() has given up on the server.
  bool given_up() const { return given_up_; }
  // "1 point", "3 points".
  std::string Count(std::size_t n) const;
  // Leaves the lines not accepted in the unsent file (the sender's SaveUnsent()).
  virtual SpillQueue::Saved SaveLines() { return sender_->SaveUnsent(); }
  // Says how the end went: `accepted` lines, `saved` the unsent file.
  virtual void SayFinished(std::uint64_t accepted, const SpillQueue::Saved& saved, bool to_stdout) = 0;
  // Pace() gave up on the server: the sender is stopped.
  virtual void GaveUp() {}
  // The wait at the end ended with lines still waiting, without a stop signal.
  virtual void NoteStalledAtEnd() {}
  // While Pace() or the end wait for the server.
  virtual void ReportWaiting() {}

 private:
  bool ShouldGiveUp(std::chrono::steady_clock::time_point since) const;
  void GiveUp();

  std::unique_ptr<QueuedHttpSender> sender_;
  Words words_;
  std::size_t pace_margin_;
  OnStop on_stop_;
  RepeatedWarnings warnings_;
  bool given_up_ = false;
  bool held_ = false;
  bool said_retrying_ = false;
  std::string problem_;
  int finished_status_ = -1;
};

}  // namespace quorvel::tlm
