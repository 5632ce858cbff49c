// SPDX-License-Identifier: GPL-3.0-or-later
// --influx-url for decode and listen: points go to an InfluxSender, and when
// the work stops whatever the server did not accept is left in
// quorvel-unsent-YYYYMMDD-HHMMSS.lp in the working folder, named on standard
// error. Points wait in memory up to a few megabytes; past that they wait in
// that file, in order, and are sent from there when the server is back.
//
// decode reads far faster than a server takes points, so it paces itself:
// while the points waiting fill the memory set aside for them, it lets the
// sender work before reading on. It gives up on the server at once after a
// configuration error (a 4xx) and after 60 s without a batch accepted; the
// points of the rest of the recording then go straight to the file. listen
// never gives up while the link runs: points wait, in order, however long the
// server is away. At the end both keep sending until every point is accepted
// or 60 s pass without progress, saying how it goes. After a stop signal the
// batch on its way gets a short moment for its answer (a second signal cuts
// it short), then the points waiting go to the file. The message naming the
// file says how to send it again (quorvel-tlm submit FILE --influx-url URL).
// The pacing, holding back and waiting are every sender's (SenderOutput).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "output/influx_sender.h"
#include "output/line_protocol.h"
#include "tools/tlm/sender_output.h"

namespace quorvel {
class LiveRoad;
}

namespace quorvel::tlm {

struct ListenSettings;
struct ListenRoads;

// listen's InfluxDB output, with --influx-url: every record of `roads.live` as a
// point, handed to the sender after each arrival; none without the option.
std::unique_ptr<LiveOutput> ListenInfluxOutput(const ListenSettings& settings, ListenRoads& roads);

// Whether the line protocol can carry `station` as the station tag; says why
// not on standard error (a usage error).
bool CheckStationName(const std::string& station);

class InfluxOutput : public SenderOutput {
 public:
  // Checks the URL (http or https, with a host, a precision this program
  // writes) and the token from QUORVEL_INFLUX_TOKEN; false with `error` set.
  // `precision` is the URL's.
  static bool CheckSettings(const std::string& url, TimestampPrecision& precision, std::string* error);

  // `given_url` is the URL as the operator gave it, for the command that
  // sends the unsent file again; `url` the one the points go to (empty: the same).
  explicit InfluxOutput(const std::string& given_url, const std::string& url = {});
  ~InfluxOutput() override;

  void Add(std::string_view points);

 private:
  void NoteSpilling();
  void ReportWaiting() override;
  void GaveUp() override;
  void SayFinished(std::uint64_t accepted, const SpillQueue::Saved& saved, bool to_stdout) override;

  InfluxSender& influx() const { return static_cast<InfluxSender&>(sender()); }

  std::string given_url_;
  bool said_spilling_ = false;
  std::string said_disk_error_;
  std::chrono::steady_clock::time_point last_report_;
};

}  // namespace quorvel::tlm
