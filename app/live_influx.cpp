#include "app/live_influx.h"

#include <QDir>
#include <QFile>

namespace quorvel {

LiveInflux::LiveInflux(const QString& url, const QString& station, std::function<std::string()> unsent_folder,
                       QObject* parent)
    : QObject(parent) {
  InfluxSender::Options options;
  options.url = QUrl(url);
  options.token = InfluxTokenFromEnvironment();
  options.unsent_folder = std::move(unsent_folder);
  const std::string name = station.isEmpty() ? DefaultStationName() : station.toStdString();
  TimestampPrecision precision = TimestampPrecision::kSeconds;
  std::string error;
  if (!InfluxUrlPrecision(options.url, precision, error)) {
    problem_ = QStringLiteral("INFLUX_URL: %1; nothing is sent to InfluxDB").arg(QString::fromStdString(error));
  } else if (const auto why = StationNameProblem(name)) {
    problem_ = QStringLiteral("STATION cannot name InfluxDB points (%1); nothing is sent to InfluxDB")
                   .arg(QString::fromStdString(*why));
  } else if (!InfluxTokenIsClean(options.token)) {
    problem_ = QStringLiteral("QUORVEL_INFLUX_TOKEN holds a control character; nothing is sent to InfluxDB");
  }
  writer_ = std::make_unique<LineProtocolWriter>(name, precision);
  options_ = options;
  sender_ = std::make_unique<InfluxSender>(options);
  connect(sender_.get(), &InfluxSender::refused, this, &LiveInflux::message);
}

void LiveInflux::TakeRecord(const TelemetryRecord& record) {
  if (!problem_.isEmpty()) return;
  point_.clear();
  if (writer_->Append(record, point_)) sender_->Add(point_);
}

QString LiveInflux::HealthSuffix() const {
  const std::size_t n = waitingCount();
  return n == 0 ? QString() : QStringLiteral(" \u00B7 InfluxDB: %1 waiting").arg(n);
}

QString LiveInflux::SaveUnsent() {
  const SpillQueue::Saved saved = sender_->SaveUnsent();
  if (saved.path.empty()) return QString::fromStdString(saved.error);
  QString note = QStringLiteral("%1 point(s) not accepted by InfluxDB written to %2")
                     .arg(saved.lines)
                     .arg(QFile::decodeName(QByteArray::fromStdString(saved.path)));
  if (saved.lost > 0) note += QStringLiteral("; %1 more lost: %2").arg(saved.lost).arg(QString::fromStdString(saved.error));
  return note;
}

}  // namespace quorvel
