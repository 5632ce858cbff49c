#include "app/live_influx.h"

#include <QDir>
#include <cstdlib>

namespace quorvel {

LiveInflux::LiveInflux(const QString& url, const QString& station, QObject* parent)
    : QObject(parent), writer_(station.isEmpty() ? DefaultStationName() : station.toStdString()) {
  options_.url = QUrl(url);
  if (const char* token = std::getenv("QUORVEL_INFLUX_TOKEN")) options_.token = QByteArray(token);
  MakeSender();
}

void LiveInflux::MakeSender() {
  sender_ = std::make_unique<InfluxSender>(options_);
  connect(sender_.get(), &InfluxSender::refused, this, &LiveInflux::message);
}

void LiveInflux::Add(const TelemetryRecord& record) {
  point_.clear();
  if (writer_.Append(record, point_)) sender_->Add(point_);
}

QString LiveInflux::HealthSuffix() const {
  const std::size_t n = waitingCount();
  return n == 0 ? QString() : QStringLiteral(" \u00B7 InfluxDB: %1 waiting").arg(n);
}

QString LiveInflux::SaveUnsent(const QString& folder) {
  sender_->Stop();
  const std::string points = sender_->Unsent();
  const std::size_t n = sender_->waitingCount();
  MakeSender();
  if (points.empty()) return {};
  std::string error;
  const std::string path = WriteUnsentFile(QDir(folder).absolutePath().toStdString(), points, &error);
  if (path.empty()) return QString::fromStdString(error);
  return QStringLiteral("%1 point(s) not accepted by InfluxDB written to %2").arg(n).arg(QString::fromStdString(path));
}

}  // namespace quorvel
