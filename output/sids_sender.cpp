// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/sids_sender.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "decode/bitfield.h"
#include "decode/time_services.h"
#include "input/frame_list_line.h"
#include "input/unsent_files.h"

namespace quorvel {

namespace {

// A decimal number as written, '.' as its point whatever the locale.
std::optional<double> ParseDegrees(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The absolute value with six decimals and its hemisphere letter; a value
// that rounds to zero takes the positive side's letter.
std::string Coordinate(double degrees, char positive, char negative) {
  char text[32];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, std::fabs(degrees), std::chars_format::fixed, 6);
  std::string out(text, ec == std::errc() ? end : text);
  const bool zero = out.find_first_not_of("0.") == std::string::npos;
  out += degrees < 0 && !zero ? negative : positive;
  return out;
}

}  // namespace

std::optional<std::string> ParseSidsStation(const std::string& norad, const std::string& callsign,
                                            const std::string& latitude, const std::string& longitude,
                                            const SidsSettingNames& names, SidsStation& station) {
  std::uint64_t id = 0;
  const char* end = norad.data() + norad.size();
  const auto [ptr, ec] = std::from_chars(norad.data(), end, id);
  if (norad.empty() || !std::isdigit(static_cast<unsigned char>(norad[0])) || ec != std::errc() ||
      ptr != end || id == 0 || id > 999999999) {
    return names.norad + ": \"" + norad + "\" is not a NORAD id (a positive whole number)";
  }
  if (callsign.empty() || std::any_of(callsign.begin(), callsign.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    return names.callsign + ": the station's callsign must not be empty or hold control characters";
  }
  const std::optional<double> lat = ParseDegrees(latitude);
  if (!lat || *lat < -90 || *lat > 90) {
    return names.latitude + ": \"" + latitude +
           "\" is not a latitude (decimal degrees from -90 to 90, north positive)";
  }
  const std::optional<double> lon = ParseDegrees(longitude);
  if (!lon || *lon < -180 || *lon > 180) {
    return names.longitude + ": \"" + longitude +
           "\" is not a longitude (decimal degrees from -180 to 180, east positive)";
  }
  station = SidsStation{id, callsign, *lat, *lon};
  return std::nullopt;
}

bool SidsUrlIsUsable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

std::string FormEncode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 && u < 0x80) {
      out += c;
    } else if (c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HexDigit(u >> 4);
      out += HexDigit(u);
    }
  }
  return out;
}

std::string SidsRequestBody(const SidsStation& station, std::string_view iso_time, std::string_view hex) {
  std::string body;
  body.reserve(160 + hex.size());
  body += "noradID=";
  body += std::to_string(station.norad_id);
  body += "&source=";
  body += FormEncode(station.callsign);
  body += "&timestamp=";
  body += FormEncode(iso_time);
  body += "&frame=";
  body += FormEncode(hex);
  body += "&locator=longLat&longitude=";
  body += FormEncode(Coordinate(station.longitude, 'E', 'W'));
  body += "&latitude=";
  body += FormEncode(Coordinate(station.latitude, 'N', 'S'));
  return body;
}

namespace {

QueuedHttpSender::Pacing SidsPacing(const SidsSender::Options& o) {
  return QueuedHttpSender::Pacing{.batch_lines = 1,
                                  .batch_bytes = SIZE_MAX,
                                  .batch_millis = 0,
                                  .first_pause_millis = o.first_pause_millis,
                                  .longest_pause_millis = o.longest_pause_millis,
                                  .timeout_millis = o.timeout_millis,
                                  .total_millis = o.total_millis,
                                  .memory_limit = o.memory_limit,
                                  .unsent_folder = o.unsent_folder,
                                  // One name for the frames waiting and the refused ones,
                                  // since the refused frames are written into the unsent file.
                                  .unsent_prefix = std::string(kSidsUnsentPrefix),
                                  .unsent_suffix = std::string(kSidsUnsentSuffix),
                                  .flush_in_background = o.flush_in_background};
}

}  // namespace

SidsSender::SidsSender(Options options, QObject* parent)
    : QueuedHttpSender(SidsPacing(options), parent), options_(std::move(options)), refused_(UnsentFile()) {}

SidsSender::~SidsSender() { Stop(); }

void SidsSender::Add(std::uint64_t received_ms, ByteView data) { AddLine(FrameListLine(received_ms, data)); }

void SidsSender::Add(const RawArrival& arrival) {
  // At full speed an arrival holds hundreds of frames with one receive time:
  // their lines are made in one buffer and queued together (one write when
  // they wait on disk).
  const std::string iso_time = FrameListTimeText(arrival.receive_ms);
  lines_.clear();
  std::size_t count = 0;
  for (const RawFrame& f : arrival.frames) {
    if (f.command != 0) continue;
    AppendFrameListLine(lines_, iso_time, arrival.data(f));
    ++count;
  }
  if (count == 0) return;
  PushLines(lines_, count);
}

void SidsSender::AddLine(std::string_view line) { Push(line); }

HttpRequest SidsSender::Post(std::string& lines) {
  // Kept for the unsent file, should the server refuse it.
  std::swap(line_, lines);
  std::string_view line(line_);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const FrameListLineParts parts = SplitFrameListLine(line);
  const std::string body = SidsRequestBody(options_.station, parts.time, parts.hex);

  // A redirect is answered like any other refusal (the exchange follows
  // none): a POST is never sent on to an address the operator did not give.
  return HttpRequest{.url = options_.url,
                     .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                     .body = QByteArray(body.data(), static_cast<qsizetype>(body.size()))};
}

bool SidsSender::IsRefusal(int status) const { return status != 0 && status < 500 && status != 429; }

void SidsSender::Refuse(int status, const QByteArray& answer, std::size_t lines) {
  // This frame will not be taken as it is; it is kept, and the next one goes.
  refused_.Push(line_);
  DropBatch(lines);
  if (told_statuses_.insert(status).second) {
    QString first_line =
        QString::fromUtf8(answer.left(answer.indexOf('\n') < 0 ? answer.size() : answer.indexOf('\n')))
            .left(300)
            .simplified();
    first_line.remove(QChar('\x1b'));
    emit refused(
        QStringLiteral("SatNOGS DB refused a frame (HTTP %1%2); refused frames are kept for the unsent file")
            .arg(status)
            .arg(first_line.isEmpty() ? QString() : QStringLiteral(": ") + first_line));
  }
  Schedule();
}

SidsSender::Saved SidsSender::SaveUnsent() {
  const SpillQueue::Saved written = QueuedHttpSender::SaveUnsent();
  return Saved{.path = written.path, .frames = written.lines, .lost = written.lost, .error = written.error};
}

SpillQueue::Saved SidsSender::SaveLines() {
  if (refused_.empty()) {
    // Nothing refused: the queue's own file is the unsent file, written
    // where the frames already wait rather than copied line by line.
    return waiting().Save();
  }
  // The frames still waiting follow the refused ones into one file.
  SpillQueue::Saved moved;
  MoveWaitingAfterRefused(moved);
  SpillQueue::Saved written = refused_.Save();
  written.lost += moved.lost;
  if (!moved.error.empty()) written.error = moved.error;
  return written;
}

void SidsSender::MoveWaitingAfterRefused(SpillQueue::Saved& saved) {
  SpillQueue& queue = waiting();
  std::string chunk;
  while (!queue.empty()) {
    chunk.clear();
    const std::size_t n = queue.Front(4096, 1u << 20, chunk);
    if (n == 0) {
      saved.lost += queue.size();
      saved.error = queue.error();
      break;
    }
    refused_.PushLines(chunk, n);
    queue.Pop(n);
  }
}

}  // namespace quorvel
