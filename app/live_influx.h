// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "app/live_sender.h"
#include "decode/record_road.h"
#include "decode/telemetry.h"
#include "output/influx_sender.h"
#include "output/line_protocol.h"

namespace quorvel {

class LiveInflux : public LiveSender, public RecordOutput {
  Q_OBJECT

 public:
  // `station` empty: the host name. The token comes from QUORVEL_INFLUX_TOKEN.
  // `unsent_folder` names the folder of the unsent-points file when it is
  // made. The points' fields are the channels of `definition`, the records'.
  LiveInflux(const QString& url, const QString& station, std::function<std::string()> unsent_folder,
             const Definition& definition, QObject* parent = nullptr);

  // Every live record, as the road hands it on.
  void TakeRecord(const TelemetryRecord& record) override;

  void PlugInto(LiveRoad& road) override { road.Plug(static_cast<RecordOutput&>(*this)); }
  UnsentResend* MakeResend(UnsentFolder folder, QObject* parent) override;

  InfluxSender& sender() const { return static_cast<InfluxSender&>(*LiveSender::sender()); }
  // What the sender was made with: the unsent files of earlier runs go the same way.
  const InfluxSender::Options& options() const { return options_; }

 private:
  std::unique_ptr<LineProtocolWriter> writer_;
  InfluxSender::Options options_;
  std::string point_;
};

}  // namespace quorvel
