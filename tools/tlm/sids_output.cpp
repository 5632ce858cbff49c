#include "tools/tlm/sids_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/stop_signals.h"

namespace quorvel::tlm {

namespace {

// The time without a frame answered before the server is given up.
constexpr std::chrono::seconds kSidsPatience{60};
// submit reads on while the frames waiting leave this much of their memory free.
constexpr std::size_t kSidsPaceMargin = 64 * 1024;
// After a stop signal, how long the frame on its way may wait for its answer.
constexpr std::chrono::milliseconds kSidsAnswerGrace{2000};

std::string SidsFrames(std::size_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

std::string Degrees(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// The command that sends an unsent file again, with the settings of this run.
std::string SubmitAgain(const std::string& path, const SidsSender::Options& o) {
  return "quorvel-tlm submit " + ShellWord(path) + " --sids-url " + ShellWord(o.url.toString().toStdString()) +
         " --norad " + std::to_string(o.station.norad_id) + " --callsign " + ShellWord(o.station.callsign) +
         " --latitude " + Degrees(o.station.latitude) + " --longitude " + Degrees(o.station.longitude);
}

}  // namespace

void AddSidsOptions(CLI::App& cmd, SidsOptions& o) {
  cmd.add_option("--sids-url", o.url,
                 "Share every received frame with the SatNOGS database at this URL "
                 "(https://db.satnogs.org/api/telemetry/); needs --norad, --callsign, --latitude and --longitude")
      ->type_name("URL");
  cmd.add_option("--norad", o.norad, "The satellite's NORAD id, sent with every frame")->type_name("N");
  cmd.add_option("--callsign", o.callsign, "The receiving station's callsign, sent with every frame")
      ->type_name("CALL");
  cmd.add_option("--latitude", o.latitude, "The station's latitude in decimal degrees, north positive (sent)")
      ->type_name("DEG");
  cmd.add_option("--longitude", o.longitude, "The station's longitude in decimal degrees, east positive (sent)")
      ->type_name("DEG");
}

bool CheckSidsOptions(const SidsOptions& o, std::optional<SidsSender::Options>& settings) {
  if (!o.url) {
    if (o.norad || o.callsign || o.latitude || o.longitude) {
      PrintError("--norad, --callsign, --latitude and --longitude describe what is sent to SatNOGS DB: use them with --sids-url");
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
      list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    PrintError("--sids-url needs " + list + " as well: every frame is sent with the station's callsign and position");
    return false;
  }
  SidsSender::Options s;
  s.url = url;
  if (const auto why = ParseSidsStation(*o.norad, *o.callsign, *o.latitude, *o.longitude,
                                        {"--norad", "--callsign", "--latitude", "--longitude"}, s.station)) {
    PrintError(*why);
    return false;
  }
  settings = std::move(s);
  return true;
}

SidsOutput::SidsOutput(SidsSender::Options options) : options_(options) {
  sender_ = std::make_unique<SidsSender>(std::move(options));
  QObject::connect(sender_.get(), &SidsSender::refused, [](const QString& message) {
    PrintError(message.toStdString());
  });
  QObject::connect(sender_.get(), &SidsSender::retrying, [this](const QString& reason, int) {
    if (said_retrying_) return;
    said_retrying_ = true;  // once per outage: the frames wait, nothing more to tell
    // A server that fails every other request is said once a minute at most.
    warnings_.Say("SatNOGS DB not reachable (" + reason.toStdString() + "): frames wait and are sent again");
  });
  QObject::connect(sender_.get(), &SidsSender::progressed, [this] { said_retrying_ = false; });
}

SidsOutput::~SidsOutput() {
  // A command that ends early (an input that cannot be read) loses no frame.
  if (finished_status_ < 0 && sender_->waitingCount() + sender_->refusedCount() > 0) Finish(Wait::kNot, false);
}

void SidsOutput::Add(std::uint64_t received_ms, ByteView data) {
  if (finished_status_ >= 0) return;
  sender_->Add(received_ms, data);
}

void SidsOutput::Add(const RawArrival& arrival) {
  if (finished_status_ >= 0) return;
  sender_->Add(arrival);
}

bool SidsOutput::Stalled(std::chrono::steady_clock::time_point since) const {
  return std::chrono::steady_clock::now() - std::max(sender_->lastProgress(), since) > kSidsPatience;
}

void SidsOutput::Pace() {
  if (given_up_ || held_ || finished_status_ >= 0) return;
  QCoreApplication::processEvents();
  const SpillQueue& queue = sender_->queue();
  while (queue.spilled() || queue.memory_bytes() + kSidsPaceMargin >= queue.memory_limit()) {
    if (StopSignals::Caught() != 0) return;
    if (Stalled({})) {
      // The rest of the input only waits for the unsent file.
      given_up_ = true;
      sender_->Stop();
      PrintError("SatNOGS DB accepted no frame for " + std::to_string(kSidsPatience.count()) + " s: giving up");
      return;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
}

void SidsOutput::HoldBack() {
  if (held_) return;
  held_ = true;
  sender_->Hold();
  const auto until = std::chrono::steady_clock::now() + kSidsAnswerGrace;
  while (sender_->sending() && !StopSignals::Repeated() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  sender_->Stop();
}

int SidsOutput::Finish(Wait wait, bool to_stdout) {
  if (finished_status_ >= 0) return finished_status_;
  if (wait == Wait::kForTheServer && !given_up_ && StopSignals::Caught() == 0) {
    sender_->SendNow();
    const auto started = std::chrono::steady_clock::now();
    bool said = false;
    while (sender_->waitingCount() > 0 && StopSignals::Caught() == 0 && !Stalled(started)) {
      if (!said && std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) {
        said = true;
        PrintNote("waiting for SatNOGS DB to take " + SidsFrames(sender_->waitingCount()) + " (until " +
                  std::to_string(kSidsPatience.count()) + " s pass without progress; Ctrl-C writes them to a file at once)");
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    if (sender_->waitingCount() > 0 && StopSignals::Caught() == 0) {
      PrintError("SatNOGS DB answered no frame for " + std::to_string(kSidsPatience.count()) + " s: giving up");
    }
  }
  if (const int s = StopSignals::Caught(); s != 0) NoteStopping(s);
  HoldBack();
  warnings_.SayTheRest();
  const std::uint64_t accepted = sender_->acceptedCount();
  const SidsSender::Saved saved = sender_->SaveUnsent();
  const std::string line = std::to_string(accepted) + " frames accepted";
  if (to_stdout) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  } else {
    PrintNote("SatNOGS DB: " + line);
  }
  if (saved.lost > 0) PrintError(saved.error + "; " + SidsFrames(saved.lost) + " not accepted are lost");
  if (!saved.path.empty()) {
    PrintError(SidsFrames(saved.frames) + " not accepted by SatNOGS DB written to " + saved.path +
               "; send them again with: " + SubmitAgain(saved.path, options_));
  }
  finished_status_ = saved.path.empty() && saved.lost == 0 ? kExitOk : kExitInputError;
  return finished_status_;
}

}  // namespace quorvel::tlm
