// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_influx.h"

#include "app/unsent_resend.h"

namespace quorvel {

LiveInflux::LiveInflux(const QString& url, const QString& station, std::function<std::string()> unsent_folder,
                       const Definition& definition, QObject* parent)
    : LiveSender({"InfluxDB", QStringLiteral("InfluxDB"), QStringLiteral("point(s)")}, parent) {
  InfluxSender::Options options;
  options.url = QUrl(url);
  // The token comes from the environment and not from conf.ini.
  options.token = InfluxTokenFromEnvironment();
  options.unsent_folder = std::move(unsent_folder);
  const std::string name = station.isEmpty() ? DefaultStationName() : station.toStdString();
  TimestampPrecision precision = TimestampPrecision::kSeconds;
  std::string error;
  // The checks run in order and only the first failure is set as the problem; if the URL fails,
  // precision stays at seconds.
  if (!InfluxUrlPrecision(options.url, precision, error)) {
    SetProblem(
        QStringLiteral("INFLUX_URL: %1; nothing is sent to InfluxDB").arg(QString::fromStdString(error)));
  } else if (const auto why = StationNameProblem(name)) {
    SetProblem(QStringLiteral("STATION cannot name InfluxDB points (%1); nothing is sent to InfluxDB")
                   .arg(QString::fromStdString(*why)));
  } else if (!InfluxTokenIsClean(options.token)) {
    SetProblem(QStringLiteral("QUORVEL_INFLUX_TOKEN holds a control character; nothing is sent to InfluxDB"));
  }
  // The writer, options and sender are made even when a problem was set above.
  writer_ = std::make_unique<LineProtocolWriter>(name, &definition, precision);
  options_ = options;
  SetSender(std::make_unique<InfluxSender>(options));
}

void LiveInflux::TakeRecord(const TelemetryRecord& record) {
  if (!sends()) return;
  // point_ is reused for every record, so it keeps its capacity, and clearing it makes each call
  // hold a single point.
  point_.clear();
  // When Append returns false, nothing is added to the sender for that record.
  if (writer_->Append(record, point_)) sender().Add(point_);
}

UnsentResend* LiveInflux::MakeResend(UnsentFolder folder, QObject* parent) {
  // The resend gets the sender's own options, and the lambda reads the queue's path each time it
  // is called, not once here.
  return new UnsentResend(
      options_, std::move(folder), [this] { return sender().queue().path(); }, parent);
}

}  // namespace quorvel
