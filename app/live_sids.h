// SPDX-License-Identifier: GPL-3.0-or-later
// The window's SatNOGS DB output: with SIDS_URL (and NORAD_ID, CALLSIGN,
// LATITUDE, LONGITUDE) in conf.ini every data frame of the live link (never
// the frames of an opened file) is sent in the background with the receive
// time its capture gives it, so the window never waits on the server. Frames
// wait in memory up to a few megabytes (about 3,400 frames of 600 bytes),
// past that in quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt in the given folder;
// the frames not accepted when the operator clears "TCP client" or closes the
// window are left in that file.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/live_sender.h"
#include "input/frame.h"
#include "output/sids_sender.h"

namespace quorvel {

struct LiveSidsSettings {
  std::string url;
  std::optional<std::string> norad_id, callsign, latitude, longitude;
};

class LiveSids : public LiveSender, public ArrivalOutput {
  Q_OBJECT

 public:
  // Sends the data frames of the arrivals it takes; `unsent_folder` names
  // the folder of the unsent file when it is made.
  LiveSids(const LiveSidsSettings& settings, std::function<std::string()> unsent_folder,
           QObject* parent = nullptr);
  ~LiveSids() override;

  // Null while a problem keeps it from sending.
  SidsSender* sender() const { return static_cast<SidsSender*>(LiveSender::sender()); }
  // What the sender was made with: the unsent files of earlier runs go the same way.
  const SidsSender::Options& options() const { return options_; }

  // Every data frame, short ones included, with the time the capture keeps.
  void TakeArrival(const RawArrival& arrival) override;

  void PlugInto(LiveRoad& road) override { road.Plug(static_cast<ArrivalOutput&>(*this)); }
  UnsentResend* MakeResend(UnsentFolder folder, QObject* parent) override;

 private:
  SidsSender::Options options_;
};

}  // namespace quorvel
