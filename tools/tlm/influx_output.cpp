// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/influx_output.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "decode/record_road.h"
#include "input/live_road.h"
#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/listen_session.h"

namespace quorvel::tlm {

namespace {

// The time without a batch accepted before the server is given up, as the
// progress notes tell it (SenderOutput gives up after it).
constexpr std::chrono::seconds kPatience{60};
// How often a wait for the server is told about.
constexpr std::chrono::seconds kReportEvery{5};
// decode reads on while the points waiting leave this much of their memory
// free, room for a block's points, so that it never spills them to disk
// while the server takes them.
constexpr std::size_t kPaceMargin = 256 * 1024;

// The URL as it may be shown in a message: "URL" instead when it holds a
// password (in its user part, or InfluxDB 1.x's p= in its query).
std::string ShownUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url));
  const QUrlQuery query(parsed);
  if (!parsed.password().isEmpty() || query.hasQueryItem(QStringLiteral("p")) ||
      query.hasQueryItem(QStringLiteral("password")) || query.hasQueryItem(QStringLiteral("token"))) {
    return "URL";
  }
  return ShellWord(url);
}

}  // namespace

bool CheckStationName(const std::string& station) {
  const std::optional<std::string> why = StationNameProblem(station);
  if (!why) return true;
  std::string shown = station;  // control characters never reach the terminal
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  PrintError("--station: InfluxDB points cannot carry \"" + shown + "\" as the station's name (" + *why +
             ")");
  return false;
}

bool InfluxOutput::CheckSettings(const std::string& url, TimestampPrecision& precision, std::string* error) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
    *error = "--influx-url: \"" + url + "\" is not an http:// or https:// URL";
    return false;
  }
  std::string why;
  if (!InfluxUrlPrecision(parsed, precision, why)) {
    *error = "--influx-url: " + why;
    return false;
  }
  if (!InfluxTokenIsClean(InfluxTokenFromEnvironment())) {
    // Never printed: a token is a secret, and this one would break the request.
    *error = "QUORVEL_INFLUX_TOKEN holds a control character (a line end?); set it to the token alone";
    return false;
  }
  return true;
}

namespace {

std::unique_ptr<QueuedHttpSender> MadeInfluxSender(const std::string& url) {
  InfluxSender::Options options;
  options.url = QUrl(QString::fromStdString(url));
  options.token = InfluxTokenFromEnvironment();
  return std::make_unique<InfluxSender>(options);
}

}  // namespace

InfluxOutput::InfluxOutput(const std::string& given_url, const std::string& url)
    : SenderOutput(MadeInfluxSender(url.empty() ? given_url : url), {"InfluxDB", "point", "accept"},
                   kPaceMargin, OnStop::kThrow),
      given_url_(given_url),
      last_report_(std::chrono::steady_clock::now()) {}

InfluxOutput::~InfluxOutput() {
  // A command that ends early (an input that cannot be read) loses no point.
  if (!finished() && sender().waitingCount() > 0) Finish(Wait::kNot);
}

void InfluxOutput::Add(std::string_view points) {
  if (points.empty() || finished()) return;
  influx().Add(points);
  NoteSpilling();
}

void InfluxOutput::NoteSpilling() {
  const SpillQueue& queue = sender().queue();
  // A disk that refuses the file: the points stay in memory, said once per
  // kind of trouble.
  if (!queue.error().empty() && queue.error() != said_disk_error_) {
    said_disk_error_ = queue.error();
    PrintWarning("InfluxDB: " + said_disk_error_ + "; the points waiting stay in memory");
  }
  if (!queue.spilled() || given_up()) {
    said_spilling_ = false;
    return;
  }
  if (said_spilling_) return;
  said_spilling_ = true;
  PrintNote("InfluxDB: more than " + std::to_string(queue.memory_limit() >> 20) +
            " MB of points wait; they wait on in " + queue.path() + " and are sent from there");
}

void InfluxOutput::ReportWaiting() {
  const auto now = std::chrono::steady_clock::now();
  const auto stalled = std::chrono::duration_cast<std::chrono::seconds>(now - sender().lastProgress());
  if (stalled < kReportEvery || now - last_report_ < kReportEvery) return;
  last_report_ = now;
  PrintNote("InfluxDB: " + Count(sender().waitingCount()) + " waiting, none accepted for " +
            std::to_string(stalled.count()) + " s (giving up after " + std::to_string(kPatience.count()) +
            " s)");
}

void InfluxOutput::GaveUp() {
  // The rest is only kept, on disk.
  sender().KeepOnDisk();
}

void InfluxOutput::SayFinished(std::uint64_t accepted, const SpillQueue::Saved& saved, bool) {
  if (saved.lost > 0) {
    PrintError(saved.error + "; " + Count(saved.lost) + " not sent are lost");
  }
  if (!saved.path.empty()) {
    PrintError(Count(saved.lines) + " not accepted by InfluxDB written to " + saved.path +
               "; send them again with: quorvel-tlm submit " + ShellWord(saved.path) + " --influx-url " +
               ShownUrl(given_url_));
  } else if (saved.lost == 0) {
    PrintNote(Count(accepted) + " sent to InfluxDB");
  }
}

namespace {

// The points of a live arrival are handed on whenever this much has gathered
// (a link that has fallen behind hands over thousands of blocks at once).
constexpr std::size_t kRoadPointBytes = 1 << 20;

// listen: the road's records become points, handed to the sender after each
// arrival.
class RoadInfluxOutput final : public InfluxOutput, public RecordOutput {
 public:
  explicit RoadInfluxOutput(const ListenSettings& settings)
      : InfluxOutput(*settings.influx_url),
        writer_(settings.station, settings.definition.get(), settings.precision) {}

  void TakeRecord(const TelemetryRecord& record) override { writer_.Append(record, points_); }
  void BlockDone(const IngestResult&) override {
    if (points_.size() >= kRoadPointBytes) HandOn();
  }
  void ArrivalDone(const ArrivalResult&) override { HandOn(); }

 private:
  void HandOn() {
    Add(points_);
    points_.clear();
  }

  LineProtocolWriter writer_;
  std::string points_;
};

}  // namespace

std::unique_ptr<LiveOutput> ListenInfluxOutput(const ListenSettings& settings, ListenRoads& roads) {
  if (!settings.influx_url) return nullptr;
  auto output = std::make_unique<RoadInfluxOutput>(settings);
  roads.live.Plug(static_cast<RecordOutput&>(*output));
  return output;
}

}  // namespace quorvel::tlm
