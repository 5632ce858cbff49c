// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/influx_sender.h"

#include <QUrlQuery>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "input/unsent_files.h"

namespace quorvel {

// Keeps the URL as it is when its query already names any precision, valid or not. Otherwise it
// appends precision=s, so ?db=x becomes ?db=x&precision=s.
QUrl InfluxWriteUrl(const QUrl& url) {
  QUrl out = url;
  QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("precision"))) {
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("s"));
    out.setQuery(query);
  }
  return out;
}

// Returns `url` unchanged only when its query names exactly one precision and that one parses to
// `precision`, which keeps 1.x spellings such as n. Any other case drops every precision item and
// adds the standard name: ?precision=ms asked for kSeconds becomes precision=s.
QUrl InfluxWriteUrl(const QUrl& url, TimestampPrecision precision) {
  QUrlQuery query(url);
  const QStringList given = query.allQueryItemValues(QStringLiteral("precision"), QUrl::FullyDecoded);
  if (given.size() == 1 && ParseTimestampPrecision(given.front().toStdString()) == precision) return url;
  query.removeAllQueryItems(QStringLiteral("precision"));
  // Indexed by the enum's value, so these names must stay in the order kSeconds, kMilliseconds,
  // kMicroseconds, kNanoseconds.
  static const char* const kNames[] = {"s", "ms", "us", "ns"};
  query.addQueryItem(QStringLiteral("precision"), QString::fromLatin1(kNames[static_cast<int>(precision)]));
  QUrl out = url;
  out.setQuery(query);
  return out;
}

// With no precision item the loop never runs, and the answer is true with seconds. Every value
// must parse, and when several are given each must be spelled like the first: ms twice passes,
// while u with us fails even though both mean microseconds.
bool InfluxUrlPrecision(const QUrl& url, TimestampPrecision& precision, std::string& error) {
  precision = TimestampPrecision::kSeconds;
  const QStringList given =
      QUrlQuery(url).allQueryItemValues(QStringLiteral("precision"), QUrl::FullyDecoded);
  for (const QString& value : given) {
    const std::optional<TimestampPrecision> p = ParseTimestampPrecision(value.toStdString());
    if (!p || (given.size() > 1 && value != given.front())) {
      error = "the URL's precision=" + value.toStdString() +
              " is not one this program writes: use precision=s, ms, us or ns (InfluxDB 1.x: u, n), or none "
              "for s";
      return false;
    }
    precision = *p;
  }
  return true;
}

// An unset variable gives an empty token, and Post then sends no Authorization header.
QByteArray InfluxTokenFromEnvironment() {
  const char* token = std::getenv("QUORVEL_INFLUX_TOKEN");
  return token != nullptr ? QByteArray(token) : QByteArray();
}

// Only bytes below 0x20 and 0x7F fail. An empty token passes, as do bytes from 0x80 up.
bool InfluxTokenIsClean(const QByteArray& token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

namespace {

// Copies the options' pacing fields one for one and fixes the unsent-file prefix and suffix to the
// InfluxDB ones.
QueuedHttpSender::Pacing InfluxPacing(const InfluxSender::Options& o) {
  return QueuedHttpSender::Pacing{.batch_lines = o.batch_points,
                                  .batch_bytes = o.batch_bytes,
                                  .batch_millis = o.batch_millis,
                                  .first_pause_millis = o.first_pause_millis,
                                  .longest_pause_millis = o.longest_pause_millis,
                                  .timeout_millis = o.timeout_millis,
                                  .total_millis = o.total_millis,
                                  .memory_limit = o.memory_limit,
                                  .unsent_folder = o.unsent_folder,
                                  .unsent_prefix = std::string(kInfluxUnsentPrefix),
                                  .unsent_suffix = std::string(kInfluxUnsentSuffix)};
}

}  // namespace

// options_ is declared before write_url_, so it is initialised first and write_url_ reads the
// moved-in URL.
InfluxSender::InfluxSender(Options options, QObject* parent)
    : QueuedHttpSender(InfluxPacing(options), parent),
      options_(std::move(options)),
      write_url_(InfluxWriteUrl(options_.url)) {}

InfluxSender::~InfluxSender() { Stop(); }

// Cuts after each '\n', so each pushed piece keeps its own line end. With "a\nb", "a\n" is pushed
// and then "b". Schedule runs once, even for empty input.
void InfluxSender::Add(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::size_t n = end == std::string_view::npos ? lines.size() : end + 1;
    waiting().Push(lines.substr(0, n));
    lines.remove_prefix(n);
  }
  Schedule();
}

// Copies the batch into the body and then clears `lines`, so the caller's buffer comes back empty.
HttpRequest InfluxSender::Post(std::string& lines) {
  HttpRequest request{.url = write_url_,
                      .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
                      .body = QByteArray(lines.data(), static_cast<qsizetype>(lines.size()))};
  lines.clear();
  if (!options_.token.isEmpty()) request.headers.append({"Authorization", "Token " + options_.token});
  return request;
}

// 429 and 5xx are left to the ordinary retries with growing pauses; only the remaining 4xx count
// as refusals.
bool InfluxSender::IsRefusal(int status) const { return status >= 400 && status < 500 && status != 429; }

// Only the first refusal since ForgetRefusals emits refused(); later ones just mark refused_now_
// and retry. The shown text is at most 300 bytes of the body, with blanks collapsed and ESC
// removed.
void InfluxSender::Refuse(int status, const QByteArray& answer, std::size_t) {
  // A configuration error: the points stay, tried again at the longest pause.
  refused_now_ = true;
  if (!told_refused_) {
    told_refused_ = true;
    // InfluxDB says why in a short JSON body: {"error":"database not found: \"x\""}.
    QString why = QString::fromUtf8(answer.left(300)).simplified();
    why.remove(QChar('\x1b'));
    emit refused(QStringLiteral("InfluxDB refused the points (HTTP %1%2); check the URL, database and token")
                     .arg(status)
                     .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
  }
  RetryAfter(pacing().longest_pause_millis);
}

// Clears both flags, so the next refusal is reported again.
void InfluxSender::ForgetRefusals() {
  told_refused_ = false;
  refused_now_ = false;
}

}  // namespace quorvel
