// SPDX-License-Identifier: GPL-3.0-or-later
// --sids-url for listen and submit: every received frame goes to a SidsSender
// (output/sids_sender.h), and when the work stops whatever the server did not
// accept is left in quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt in the working
// folder, a frame list that submit sends again and decode reads.
//
// submit reads far faster than a server takes frames, so it paces itself:
// while the frames waiting fill the memory set aside for them, it lets the
// sender work before reading on. At the end both commands keep sending until
// every frame is answered, or 60 s pass without progress (submit gives up on
// the server then, and puts the rest in the file). After a stop signal the
// frame on its way gets a short moment for its answer (a second signal cuts
// it short), so that it ends up either accepted or in the file, not both;
// then every frame not accepted goes to the file. The pacing, holding back
// and waiting are every sender's (SenderOutput); submit's Pace() returns at
// once after a stop signal, which the caller looks for.
#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/sids_sender.h"
#include "tools/tlm/sender_output.h"

namespace quorvel {
class LiveRoad;
}

namespace quorvel::tlm {

struct ListenSettings;
struct ListenRoads;

// listen's SatNOGS DB output, with --sids-url: every data frame of the
// arrivals of `roads.live`; none without the option.
std::unique_ptr<LiveOutput> ListenSidsOutput(const ListenSettings& settings, ListenRoads& roads);

// The options as given, checked together by Check().
struct SidsOptions {
  std::optional<std::string> url;
  std::optional<std::string> norad;
  std::optional<std::string> callsign;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
};

// Adds --sids-url, --norad, --callsign, --latitude and --longitude.
void AddSidsOptions(CLI::App& cmd, SidsOptions& options);

// Whether the options can be used: with a URL all four others are needed and
// must be sound; without one, none of them may be given. Says why not on
// standard error (a usage error). `settings` is filled when a URL is given.
bool CheckSidsOptions(const SidsOptions& options, std::optional<SidsSender::Options>& settings);

class SidsOutput : public SenderOutput {
 public:
  explicit SidsOutput(SidsSender::Options options);
  ~SidsOutput() override;

  void Add(std::uint64_t received_ms, ByteView data);
  // Every data frame of a live arrival (short ones included).
  void Add(const RawArrival& arrival);

 private:
  SidsSender& sids() const { return static_cast<SidsSender&>(sender()); }
  SpillQueue::Saved SaveLines() override;
  void GaveUp() override;
  void NoteStalledAtEnd() override;
  // Says "N frames accepted" (on standard output when `to_stdout`, else on
  // standard error) and names the unsent file where frames were not
  // accepted, with the command that sends it again.
  void SayFinished(std::uint64_t accepted, const SpillQueue::Saved& saved, bool to_stdout) override;

  SidsSender::Options options_;
};

}  // namespace quorvel::tlm
