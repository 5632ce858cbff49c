// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/sids_output.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "input/live_road.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/listen_session.h"

namespace quorvel::tlm {

namespace {

// The time without a frame answered before the server is given up, as the
// messages tell it (SenderOutput gives up after it).
constexpr std::chrono::seconds kSidsPatience{60};
// submit reads on while the frames waiting leave this much of their memory free.
constexpr std::size_t kSidsPaceMargin = 64 * 1024;

// std::to_chars writes the shortest text that reads back to the same double, without regard to the
// locale: 52.5 gives "52.5", not "52.500000". If the conversion fails, the string is empty.
std::string Degrees(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// The command that sends an unsent file again, with the settings of this run.
std::string SubmitAgain(const std::string& path, const SidsSender::Options& o) {
  // The path, URL and callsign pass through ShellWord so the printed command can be pasted as it
  // is. The numbers need no quoting.
  return "quorvel-tlm submit " + ShellWord(path) + " --sids-url " +
         ShellWord(o.url.toString().toStdString()) + " --norad " + std::to_string(o.station.norad_id) +
         " --callsign " + ShellWord(o.station.callsign) + " --latitude " + Degrees(o.station.latitude) +
         " --longitude " + Degrees(o.station.longitude);
}

}  // namespace

// Every value is bound as an optional string, so CheckSidsOptions can tell an absent option from a
// given one and do all the parsing itself.
void AddSidsOptions(CLI::App& cmd, SidsOptions& o) {
  cmd.add_option(
         "--sids-url", o.url,
         "Share every received frame with the SatNOGS database at this URL "
         "(https://db.satnogs.org/api/telemetry/); needs --norad, --callsign, --latitude and --longitude")
      ->type_name("URL");
  cmd.add_option("--norad", o.norad, "The satellite's NORAD id, sent with every frame")->type_name("N");
  cmd.add_option("--callsign", o.callsign, "The receiving station's callsign, sent with every frame")
      ->type_name("CALL");
  cmd.add_option("--latitude", o.latitude, "The station's latitude in decimal degrees, north positive (sent)")
      ->type_name("DEG");
  cmd.add_option("--longitude", o.longitude,
                 "The station's longitude in decimal degrees, east positive (sent)")
      ->type_name("DEG");
}

bool CheckSidsOptions(const SidsOptions& o, std::optional<SidsSender::Options>& settings) {
  if (!o.url) {
    // Without a URL, any one of the four station options is a usage error. With none of them, the
    // call succeeds and `settings` is left untouched.
    if (o.norad || o.callsign || o.latitude || o.longitude) {
      PrintError(
          "--norad, --callsign, --latitude and --longitude describe what is sent to SatNOGS DB: use them "
          "with --sids-url");
      return false;
    }
    return true;
  }
  const QUrl url(QString::fromStdString(*o.url), QUrl::StrictMode);
  if (!SidsUrlIsUsable(url)) {
    PrintError("--sids-url: \"" + *o.url + "\" is not an http:// or https:// URL");
    return false;
  }
  std::vector<std::string> missing;
  if (!o.norad) missing.emplace_back("--norad");
  if (!o.callsign) missing.emplace_back("--callsign");
  if (!o.latitude) missing.emplace_back("--latitude");
  if (!o.longitude) missing.emplace_back("--longitude");
  if (!missing.empty()) {
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
      // The missing names are joined as a sentence: {"--norad", "--latitude", "--longitude"} gives
      // "--norad, --latitude and --longitude", and a single name gets no separator.
      list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    PrintError("--sids-url needs " + list +
               " as well: every frame is sent with the station's callsign and position");
    return false;
  }
  SidsSender::Options s;
  s.url = url;
  // A returned value means one of the four did not parse; it holds the message, worded with the
  // option names passed here.
  if (const auto why = ParseSidsStation(*o.norad, *o.callsign, *o.latitude, *o.longitude,
                                        {"--norad", "--callsign", "--latitude", "--longitude"}, s.station)) {
    PrintError(*why);
    return false;
  }
  // `settings` is only filled once every check has passed.
  settings = std::move(s);
  return true;
}

// The base is built before options_, so the sender is made from `options` before they are moved
// into the member. OnStop::kReturn makes Pace() return at once after a stop signal instead of
// throwing.
SidsOutput::SidsOutput(SidsSender::Options options)
    : SenderOutput(std::make_unique<SidsSender>(options), {"SatNOGS DB", "frame", "take"}, kSidsPaceMargin,
                   OnStop::kReturn),
      options_(std::move(options)) {}

SidsOutput::~SidsOutput() {
  // A command that ends early (an input that cannot be read) loses no frame.
  if (!finished() && sids().waitingCount() + sids().refusedCount() > 0) Finish(Wait::kNot, false);
}

void SidsOutput::Add(std::uint64_t received_ms, ByteView data) {
  // Once Finish has written the unsent file, later frames are dropped, so none is left both unsent
  // and missing from the file.
  if (finished()) return;
  sids().Add(received_ms, data);
}

void SidsOutput::Add(const RawArrival& arrival) {
  if (finished()) return;
  sids().Add(arrival);
}

// SidsSender reports its own Saved, and its frame count is passed on as `lines` so SenderOutput
// can report it the same way as any other sender.
SpillQueue::Saved SidsOutput::SaveLines() {
  const SidsSender::Saved saved = sids().SaveUnsent();
  return SpillQueue::Saved{
      .path = saved.path, .lines = saved.frames, .lost = saved.lost, .error = saved.error};
}

void SidsOutput::GaveUp() {
  // The rest of the input only waits for the unsent file.
  PrintError("SatNOGS DB accepted no frame for " + std::to_string(kSidsPatience.count()) + " s: giving up");
}

void SidsOutput::NoteStalledAtEnd() {
  PrintError("SatNOGS DB answered no frame for " + std::to_string(kSidsPatience.count()) + " s: giving up");
}

void SidsOutput::SayFinished(std::uint64_t accepted, const SpillQueue::Saved& saved, bool to_stdout) {
  const std::string line = std::to_string(accepted) + " frames accepted";
  if (to_stdout) {
    std::printf("%s\n", line.c_str());
    // The count is flushed before the error lines that follow go to standard error, so the two
    // streams keep their order on a terminal.
    std::fflush(stdout);
  } else {
    PrintNote("SatNOGS DB: " + line);
  }
  // `saved.lost` counts the frames that could not be written even to the unsent file, and
  // `saved.error` says why.
  if (saved.lost > 0) PrintError(saved.error + "; " + Count(saved.lost) + " not accepted are lost");
  // The path is empty when no unsent file was written.
  if (!saved.path.empty()) {
    PrintError(Count(saved.lines) + " not accepted by SatNOGS DB written to " + saved.path +
               "; send them again with: " + SubmitAgain(saved.path, options_));
  }
}

namespace {

// listen: every data frame of the road's arrivals, with the receive time the
// capture gives it.
class RoadSidsOutput final : public SidsOutput, public ArrivalOutput {
 public:
  explicit RoadSidsOutput(const SidsSender::Options& options) : SidsOutput(options) {}
  void TakeArrival(const RawArrival& arrival) override { Add(arrival); }
};

}  // namespace

std::unique_ptr<LiveOutput> ListenSidsOutput(const ListenSettings& settings, ListenRoads& roads) {
  if (!settings.sids) return nullptr;
  auto output = std::make_unique<RoadSidsOutput>(*settings.sids);
  // The cast picks the ArrivalOutput base, the one the road delivers arrivals to through
  // TakeArrival.
  roads.live.Plug(static_cast<ArrivalOutput&>(*output));
  return output;
}

}  // namespace quorvel::tlm
