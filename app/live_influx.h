// The window's InfluxDB output: with INFLUX_URL in conf.ini every live record
// (never the records of an opened file) becomes a point sent in the
// background, so the window never waits on the server. Points wait in memory
// up to a few megabytes, past that in quorvel-unsent-YYYYMMDD-HHMMSS.lp in the
// given folder; the points the server has not taken when the operator clears
// "TCP client" or closes the window are left in that file.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "output/line_protocol.h"
#include "decode/record_road.h"
#include "decode/telemetry.h"
#include "output/influx_sender.h"

namespace quorvel {

class LiveInflux : public QObject, public RecordOutput {
  Q_OBJECT

 public:
  // `station` empty: the host name. The token comes from QUORVEL_INFLUX_TOKEN.
  // `unsent_folder` names the folder of the unsent-points file when it is
  // made.
  LiveInflux(const QString& url, const QString& station, std::function<std::string()> unsent_folder,
             QObject* parent = nullptr);

  // Why nothing is sent (a precision, station or token that cannot be
  // used), for the message line; empty when points are sent.
  const QString& problem() const { return problem_; }

  // Every live record, as the road hands it on.
  void TakeRecord(const TelemetryRecord& record) override;

  // Points waiting to be accepted; the link health text adds
  // " · InfluxDB: N waiting" while this is not 0 (HealthSuffix()).
  std::size_t waitingCount() const { return sender_->waitingCount(); }
  QString HealthSuffix() const;

  // Leaves the points not accepted in the unsent-points file and starts
  // afresh; the message line's text, or empty when none waited.
  QString SaveUnsent();

  InfluxSender& sender() const { return *sender_; }
  // What the sender was made with: the unsent files of earlier runs go the same way.
  const InfluxSender::Options& options() const { return options_; }

 signals:
  // Something the message line should say (a configuration error, once).
  void message(const QString& text);

 private:
  std::unique_ptr<LineProtocolWriter> writer_;
  InfluxSender::Options options_;
  std::unique_ptr<InfluxSender> sender_;
  std::string point_;
  QString problem_;
};

}  // namespace quorvel
