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

#include "input/frame.h"
#include "output/sids_sender.h"

namespace quorvel {


struct LiveSidsSettings {
  std::string url;
  std::optional<std::string> norad_id, callsign, latitude, longitude;
};

class LiveSids : public QObject, public ArrivalOutput {
  Q_OBJECT

 public:
  // Sends the data frames of the arrivals it takes; `unsent_folder` names
  // the folder of the unsent file when it is made.
  LiveSids(const LiveSidsSettings& settings, std::function<std::string()> unsent_folder, QObject* parent = nullptr);
  ~LiveSids() override;

  // Why nothing is sent (a setting missing or unusable), for the message
  // line; empty when frames are sent.
  const QString& problem() const { return problem_; }

  std::size_t waitingCount() const { return sender_ ? sender_->waitingCount() : 0; }

  // Leaves the frames not accepted in the unsent file and starts afresh; the
  // message line's text, or empty when none waited.
  QString SaveUnsent();

  SidsSender* sender() const { return sender_.get(); }
  // What the sender was made with: the unsent files of earlier runs go the same way.
  const SidsSender::Options& options() const { return options_; }

  // Every data frame, short ones included, with the time the capture keeps.
  void TakeArrival(const RawArrival& arrival) override;

 signals:
  // Something the message line should say (a refusal, once per status).
  void message(const QString& text);

 private:
  SidsSender::Options options_;
  std::unique_ptr<SidsSender> sender_;
  QString problem_;
};

}  // namespace quorvel
