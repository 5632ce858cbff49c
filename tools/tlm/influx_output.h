// --influx-url for decode and listen: points go to an InfluxSender, and when
// the work stops whatever the server did not accept goes to
// quorvel-unsent-YYYYMMDD-HHMMSS.lp in the working folder, named on standard
// error.
//
// decode reads far faster than a server takes points, so it paces itself:
// while more than a few batches wait it lets the sender work before reading
// on. It gives up on the server at once after a configuration error (a 4xx)
// and after 60 s without a batch accepted; the points of the rest of the
// recording then go straight to the file. listen never gives up while the
// link runs: points wait, in order, however long the server is away.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "input/influx_sender.h"

namespace quorvel::tlm {

class InfluxOutput {
 public:
  enum class Patience { kDecode, kListen };

  // Checks the URL (http or https, with a host); false with `error` set.
  static bool CheckUrl(const std::string& url, std::string* error);

  InfluxOutput(const std::string& url, Patience patience);
  ~InfluxOutput();
  InfluxOutput(const InfluxOutput&) = delete;
  InfluxOutput& operator=(const InfluxOutput&) = delete;

  void Add(std::string_view points);
  // decode: lets the sender work, and waits while too many points wait.
  void Pace();
  // The end of the work: decode waits until every point is accepted or it
  // gives up; listen waits a few seconds at most. Unsent points are written
  // to the file. Returns the exit status: 0 when every point was accepted.
  int Finish();

  std::size_t waitingCount() const { return sender_->waitingCount(); }

 private:
  void GiveUp(const std::string& why);
  bool ShouldGiveUp(std::chrono::seconds without_progress) const;

  Patience patience_;
  std::unique_ptr<InfluxSender> sender_;
  // After giving up: the file the rest goes to.
  std::FILE* unsent_file_ = nullptr;
  std::string unsent_path_;
  std::size_t unsent_points_ = 0;
  bool write_failed_ = false;
  bool said_retrying_ = false;
};

}  // namespace quorvel::tlm
