// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_outputs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "app/limit_watch.h"
#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/live_sender.h"
#include "app/live_sids.h"
#include "app/program_folders.h"
#include "app/unsent_resend.h"
#include "ui/link_box.h"
#include "ui/link_health.h"

namespace quorvel {

LiveOutputs::LiveOutputs(KissTcpLink& link, TelemetrySession& session, LinkHealth& health, LimitWatch& limits,
                         std::function<void()> refresh, Say say, const QString& program_directory,
                         QObject* parent)
    : QObject(parent),
      session_(session),
      health_(health),
      limits_(limits),
      say_(std::move(say)),
      program_directory_(program_directory),
      road_(link, session),
      refresh_(std::move(refresh)) {
  capture_ = new LiveCapture(link, road_, say_, this);
  road_.Plug(static_cast<RecordOutput&>(*this));
  road_.Plug(limits_);
  road_.Plug(refresh_);
  connect(&limits_, &LimitWatch::message, this, [this](const QString& text) { say_(text); });
}

QString LiveOutputs::passFolder() const {
  const QString folder = capture_->folder();
  return folder.isEmpty() ? DefaultCaptureFolder(program_directory_) : folder;
}

LiveOutputs::~LiveOutputs() {
  // A file being sent again keeps only what was not accepted.
  for (const Server& server : servers_) delete server.resend;
  for (const Server& server : servers_) server.output->Finish(false);
  // The outputs are plugged into road_, a member: they go first, while the
  // road they unplug from still stands (QObject would delete them after it).
  delete capture_;
  for (const Server& server : servers_) delete server.output;
}

std::string LiveOutputs::UnsentFolder() const {
  // Beside the captures, where the pass's raw frames are; when capturing is
  // off or its folder cannot be made, the program's folder, or the user's
  // data folder where that cannot be written.
  QString folder = capture_->folder();
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    if (CanWriteBeside(program_directory_)) {
      folder = program_directory_;
    } else {
      folder = UserDataFolder();
      QDir().mkpath(folder);
    }
  }
  return QFile::encodeName(QDir(folder).absolutePath()).toStdString();
}

void LiveOutputs::SendToInflux(const QString& url, const QString& station) {
  influx_ = new LiveInflux(
      url, station, [this] { return UnsentFolder(); }, session_.definition(), this);
  SendTo(influx_);
}

void LiveOutputs::SendToSids(const LiveSidsSettings& settings) {
  sids_ = new LiveSids(
      settings, [this] { return UnsentFolder(); }, this);
  SendTo(sids_);
}

void LiveOutputs::SendTo(LiveSender* output) {
  output->setParent(this);
  connect(output, &LiveSender::message, this, [this](const QString& text) { say_(text); });
  UnsentResend* resend = nullptr;
  if (QueuedHttpSender* sender = output->queuedSender()) {
    output->PlugInto(road_);
    resend = output->MakeResend([this] { return UnsentFolder(); }, this);
    Follow(*sender, *resend);
  } else {
    say_(QString::fromStdString(output->problem()));
  }
  servers_.push_back({output, resend});
  health_.AddWaiting(QString::fromStdString(output->name()), [output, resend] {
    return output->waitingCount() + (resend != nullptr ? resend->waitingCount() : 0);
  });
}

void LiveOutputs::Follow(QueuedHttpSender& live, UnsentResend& resend) {
  connect(&resend, &UnsentResend::message, this, [this](const QString& text) { say_(text); });
  // The live sender tells when its server goes away and answers again.
  connect(&live, &QueuedHttpSender::retrying, &resend, &UnsentResend::NoteServerAway);
  connect(&live, &QueuedHttpSender::progressed, &resend, &UnsentResend::NoteServerAnswered);
  // Once the window's settings are all in place (the capture folder).
  QTimer::singleShot(0, &resend, &UnsentResend::LookAgain);
}

void LiveOutputs::FollowLinkBox(LinkBox& box) {
  connect(&box, &LinkBox::sessionStarted, this, &LiveOutputs::StartSession);
  // Clearing "TCP client" ends the live session: what waits goes to a file.
  connect(box.tcpClientBox(), &QCheckBox::clicked, this, [this](bool on) {
    if (!on) EndSession();
  });
}

void LiveOutputs::StartSession() {
  drop_noted_ = false;
  limits_.StartSession();
}

void LiveOutputs::EndSession() {
  for (const Server& server : servers_) {
    const std::string note = server.output->SaveUnsent();
    if (!note.empty()) say_(QString::fromStdString(note));
  }
}

void LiveOutputs::BlockDone(const IngestResult& result) {
  if (result.master_channel_counts) health_.NoteFrameCounts(*result.master_channel_counts);
}

void LiveOutputs::ArrivalDone(const ArrivalResult& arrival) {
  if (arrival.records_dropped > 0 && !drop_noted_) {
    drop_noted_ = true;
    say_(QStringLiteral("the store is full: older records are being dropped to keep the newest %1")
             .arg(session_.store().capacity()));
  }
}

}  // namespace quorvel
