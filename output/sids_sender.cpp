#include "output/sids_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "decode/time_services.h"
#include "output/http_exchange.h"

#include "input/frame_list_line.h"
#include "input/unsent_files.h"

namespace quorvel {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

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
  const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(degrees), std::chars_format::fixed, 6);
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
  if (norad.empty() || !std::isdigit(static_cast<unsigned char>(norad[0])) || ec != std::errc() || ptr != end ||
      id == 0 || id > 999999999) {
    return names.norad + ": \"" + norad + "\" is not a NORAD id (a positive whole number)";
  }
  if (callsign.empty() || std::any_of(callsign.begin(), callsign.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    return names.callsign + ": the station's callsign must not be empty or hold control characters";
  }
  const std::optional<double> lat = ParseDegrees(latitude);
  if (!lat || *lat < -90 || *lat > 90) {
    return names.latitude + ": \"" + latitude + "\" is not a latitude (decimal degrees from -90 to 90, north positive)";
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
      out += kHexDigits[u >> 4];
      out += kHexDigits[u & 0xF];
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

// The file the frames waiting go to, and the refused ones with them: one
// name for both, since the refused frames are written into the unsent file.
SpillQueue::Options UnsentFile(const SidsSender::Options& options, BackgroundFlush& flush) {
  return SpillQueue::Options{.folder = options.unsent_folder,
                             .name_prefix = std::string(kSidsUnsentPrefix),
                             .name_suffix = std::string(kSidsUnsentSuffix),
                             .memory_limit = options.memory_limit,
                             .flush = options.flush_in_background ? &flush : nullptr};
}

}  // namespace

SidsSender::SidsSender(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      flush_([this](const std::string& why) {
        // Said on the sender's own thread.
        QMetaObject::invokeMethod(
            this, [this, message = QString::fromStdString(why)] { emit unsentFileFailed(message); },
            Qt::QueuedConnection);
      }),
      queue_(UnsentFile(options_, flush_)),
      refused_(UnsentFile(options_, flush_)),
      last_progress_(std::chrono::steady_clock::now()) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    waiting_to_retry_ = false;
    SendNext();
  });
}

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
  queue_.PushLines(lines_, count);
  SendNext();
}

void SidsSender::AddLine(std::string_view line) {
  queue_.Push(line);
  SendNext();
}

bool SidsSender::sending() const { return exchange_ != nullptr && !settled_; }

void SidsSender::Hold() { holding_ = true; }

void SidsSender::SendNow() {
  if (stopped_ || exchange_ != nullptr) return;
  waiting_to_retry_ = false;
  timer_.stop();
  SendNext();
}

void SidsSender::SendNext() {
  if (stopped_ || holding_ || exchange_ != nullptr || waiting_to_retry_ || queue_.empty()) return;
  line_.clear();
  if (queue_.Front(1, SIZE_MAX, line_) == 0) {
    // The unsent file cannot be read back: tried again at the longest pause.
    emit retrying(QString::fromStdString(queue_.error()), options_.longest_pause_millis);
    waiting_to_retry_ = true;
    timer_.start(options_.longest_pause_millis);
    return;
  }
  std::string_view line(line_);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const FrameListLineParts parts = SplitFrameListLine(line);
  const std::string body = SidsRequestBody(options_.station, parts.time, parts.hex);

  QNetworkRequest request(options_.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  // A redirect is answered like any other refusal: a POST is never sent on
  // to an address the operator did not give.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_.post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
  settled_ = false;
  exchange_ = new HttpExchange(reply, {.silence_ms = options_.timeout_millis, .total_ms = options_.total_millis},
                               &network_);
  connect(exchange_, &HttpExchange::statusArrived, this, [this](int status) { OnStatus(status); });
  connect(exchange_, &HttpExchange::done, this, [this] { OnDone(); });
}

void SidsSender::Accept() {
  settled_ = true;
  queue_.Pop(1);
  ++accepted_;
  pause_ms_ = 0;
  last_progress_ = std::chrono::steady_clock::now();
  emit progressed();
}

void SidsSender::OnStatus(int status) {
  // Accepted as soon as the server says so: the rest of its answer changes
  // nothing, and may never end.
  if (status >= 200 && status < 300) Accept();
}

void SidsSender::OnDone() {
  HttpExchange* exchange = exchange_;
  exchange_ = nullptr;
  // Deleted on the next turn of events, whoever runs them: deleteLater()
  // waits for an event loop's exec(), which submit never runs.
  QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  const int status = exchange->status();
  if (std::exchange(settled_, false)) {
    SendNext();
    return;
  }
  if (status >= 200 && status < 300) {
    Accept();
    settled_ = false;
    SendNext();
    return;
  }
  if (status == 0 || status >= 500 || status == 429) {
    const QString reason = status != 0 ? QStringLiteral("HTTP %1").arg(status) : exchange->failure();
    pause_ms_ = pause_ms_ == 0 ? options_.first_pause_millis : std::min(pause_ms_ * 2, options_.longest_pause_millis);
    emit retrying(reason, pause_ms_);
    waiting_to_retry_ = true;
    timer_.start(pause_ms_);
    return;
  }
  // Refused: this frame will not be taken as it is; it is kept, and the next
  // one goes.
  refused_.Push(line_);
  queue_.Pop(1);
  pause_ms_ = 0;
  last_progress_ = std::chrono::steady_clock::now();
  if (told_statuses_.insert(status).second) {
    const QByteArray& answer = exchange->body();
    QString first_line = QString::fromUtf8(answer.left(answer.indexOf('\n') < 0 ? answer.size() : answer.indexOf('\n')))
                             .left(300)
                             .simplified();
    first_line.remove(QChar('\x1b'));
    emit refused(QStringLiteral("SatNOGS DB refused a frame (HTTP %1%2); refused frames are kept for the unsent file")
                     .arg(status)
                     .arg(first_line.isEmpty() ? QString() : QStringLiteral(": ") + first_line));
  }
  SendNext();
}

void SidsSender::Stop() {
  stopped_ = true;
  timer_.stop();
  if (exchange_ != nullptr) {
    HttpExchange* exchange = exchange_;
    exchange_ = nullptr;
    settled_ = false;
    exchange->disconnect(this);
    exchange->abort();
    QTimer::singleShot(0, &network_, [exchange] { delete exchange; });
  }
}

SidsSender::Saved SidsSender::SaveUnsent() {
  Stop();
  Saved saved;
  SpillQueue::Saved written;
  if (refused_.empty()) {
    // Nothing refused: the queue's own file is the unsent file, written
    // where the frames already wait rather than copied line by line.
    written = queue_.Save();
  } else {
    // The frames still waiting follow the refused ones into one file.
    MoveWaitingAfterRefused(saved);
    written = refused_.Save();
  }
  saved.path = written.path;
  saved.frames = written.lines;
  saved.lost += written.lost;
  if (saved.error.empty()) saved.error = written.error;
  stopped_ = false;
  holding_ = false;
  waiting_to_retry_ = false;
  pause_ms_ = 0;
  told_statuses_.clear();
  last_progress_ = std::chrono::steady_clock::now();
  return saved;
}

void SidsSender::MoveWaitingAfterRefused(Saved& saved) {
  std::string chunk;
  while (!queue_.empty()) {
    chunk.clear();
    const std::size_t n = queue_.Front(4096, 1u << 20, chunk);
    if (n == 0) {
      saved.lost += queue_.size();
      saved.error = queue_.error();
      break;
    }
    refused_.PushLines(chunk, n);
    queue_.Pop(n);
  }
}

}  // namespace quorvel
