#include "app/live_sids.h"

#include <QDir>
#include <QFile>
#include <QStringList>


namespace quorvel {

LiveSids::LiveSids(const LiveSidsSettings& settings, std::function<std::string()> unsent_folder, QObject* parent)
    : QObject(parent) {
  QStringList missing;
  if (!settings.norad_id) missing << QStringLiteral("NORAD_ID");
  if (!settings.callsign) missing << QStringLiteral("CALLSIGN");
  if (!settings.latitude) missing << QStringLiteral("LATITUDE");
  if (!settings.longitude) missing << QStringLiteral("LONGITUDE");
  SidsSender::Options options;
  options.url = QUrl(QString::fromStdString(settings.url), QUrl::StrictMode);
  if (!missing.isEmpty()) {
    problem_ = QStringLiteral("SIDS_URL needs %1 in conf.ini as well; nothing is sent to SatNOGS DB")
                   .arg(missing.join(QStringLiteral(", ")));
  } else if (!SidsUrlIsUsable(options.url)) {
    problem_ = QStringLiteral("SIDS_URL is not an http:// or https:// URL; nothing is sent to SatNOGS DB");
  } else if (const auto why = ParseSidsStation(*settings.norad_id, *settings.callsign, *settings.latitude,
                                               *settings.longitude, {"NORAD_ID", "CALLSIGN", "LATITUDE", "LONGITUDE"},
                                               options.station)) {
    problem_ = QString::fromStdString(*why) + QStringLiteral("; nothing is sent to SatNOGS DB");
  }
  if (!problem_.isEmpty()) return;
  options.unsent_folder = std::move(unsent_folder);
  // Clearing "TCP client" never waits for the disk.
  options.flush_in_background = true;
  options_ = options;
  sender_ = std::make_unique<SidsSender>(options);
  connect(sender_.get(), &SidsSender::refused, this, &LiveSids::message);
  connect(sender_.get(), &SidsSender::unsentFileFailed, this, &LiveSids::message);
}

LiveSids::~LiveSids() = default;

void LiveSids::TakeArrival(const RawArrival& arrival) {
  if (sender_) sender_->Add(arrival);
}

QString LiveSids::SaveUnsent() {
  if (!sender_) return {};
  const SidsSender::Saved saved = sender_->SaveUnsent();
  if (saved.path.empty()) return QString::fromStdString(saved.error);
  QString note = QStringLiteral("%1 frame(s) not accepted by SatNOGS DB written to %2")
                     .arg(saved.frames)
                     .arg(QFile::decodeName(QByteArray::fromStdString(saved.path)));
  if (saved.lost > 0) note += QStringLiteral("; %1 more lost: %2").arg(saved.lost).arg(QString::fromStdString(saved.error));
  return note;
}

}  // namespace quorvel
