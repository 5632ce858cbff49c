// The window's InfluxDB output: with INFLUX_URL in conf.ini every live record
// (never the records of an opened file) becomes a point sent in the
// background, so the window never waits on the server. Points the server has
// not taken when the operator clears "TCP client" or closes the window are
// written to quorvel-unsent-YYYYMMDD-HHMMSS.lp in the given folder.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "decode/line_protocol.h"
#include "decode/telemetry.h"
#include "input/influx_sender.h"

namespace quorvel {

class LiveInflux : public QObject {
  Q_OBJECT

 public:
  // `station` empty: the host name. The token comes from QUORVEL_INFLUX_TOKEN.
  LiveInflux(const QString& url, const QString& station, QObject* parent = nullptr);

  void Add(const TelemetryRecord& record);

  // Points waiting to be accepted; the link health text adds
  // " · InfluxDB: N waiting" while this is not 0 (HealthSuffix()).
  std::size_t waitingCount() const { return sender_->waitingCount(); }
  QString HealthSuffix() const;

  // Writes the points not accepted to the unsent-points file in `folder` and
  // starts afresh; the message line's text, or empty when none waited.
  QString SaveUnsent(const QString& folder);

  InfluxSender& sender() const { return *sender_; }

 signals:
  // Something the message line should say (a configuration error, once).
  void message(const QString& text);

 private:
  void MakeSender();

  InfluxSender::Options options_;
  LineProtocolWriter writer_;
  std::unique_ptr<InfluxSender> sender_;
  std::string point_;
};

}  // namespace quorvel
