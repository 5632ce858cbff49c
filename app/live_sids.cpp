// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_sids.h"

#include <QStringList>

#include "app/unsent_resend.h"

namespace quorvel {

LiveSids::LiveSids(const LiveSidsSettings& settings, std::function<std::string()> unsent_folder,
                   QObject* parent)
    : LiveSender({"SatNOGS", QStringLiteral("SatNOGS DB"), QStringLiteral("frame(s)")}, parent) {
  // Every absent key is gathered, so a single message names them all, for example "SIDS_URL needs
  // CALLSIGN, LONGITUDE in conf.ini as well".
  QStringList missing;
  if (!settings.norad_id) missing << QStringLiteral("NORAD_ID");
  if (!settings.callsign) missing << QStringLiteral("CALLSIGN");
  if (!settings.latitude) missing << QStringLiteral("LATITUDE");
  if (!settings.longitude) missing << QStringLiteral("LONGITUDE");
  SidsSender::Options options;
  options.url = QUrl(QString::fromStdString(settings.url), QUrl::StrictMode);
  // The checks run in order (keys, then URL, then station values), and only the first failing one
  // sets the problem.
  if (!missing.isEmpty()) {
    SetProblem(QStringLiteral("SIDS_URL needs %1 in conf.ini as well; nothing is sent to SatNOGS DB")
                   .arg(missing.join(QStringLiteral(", "))));
  } else if (!SidsUrlIsUsable(options.url)) {
    SetProblem(QStringLiteral("SIDS_URL is not an http:// or https:// URL; nothing is sent to SatNOGS DB"));
  } else if (const auto why = ParseSidsStation(
                 *settings.norad_id, *settings.callsign, *settings.latitude, *settings.longitude,
                 {"NORAD_ID", "CALLSIGN", "LATITUDE", "LONGITUDE"}, options.station)) {
    SetProblem(QString::fromStdString(*why) + QStringLiteral("; nothing is sent to SatNOGS DB"));
  }
  // With a problem no sender is made, so sender() stays null, TakeArrival drops every arrival and
  // options_ keeps its defaults.
  if (!sends()) return;
  options.unsent_folder = std::move(unsent_folder);
  // Clearing "TCP client" never waits for the disk.
  options.flush_in_background = true;
  // Kept so that MakeResend builds its UnsentResend from the same options as the live sender.
  options_ = options;
  SetSender(std::make_unique<SidsSender>(options));
}

LiveSids::~LiveSids() = default;

void LiveSids::TakeArrival(const RawArrival& arrival) {
  if (SidsSender* s = sender()) s->Add(arrival);
}

UnsentResend* LiveSids::MakeResend(UnsentFolder folder, QObject* parent) {
  // LiveOutputs calls this only when queuedSender() is not null, so sender() is set when the
  // lambda reads the live queue's path.
  return new UnsentResend(
      options_, std::move(folder), [this] { return sender()->queue().path(); }, parent);
}

}  // namespace quorvel
