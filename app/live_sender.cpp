// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_sender.h"

#include <QByteArray>
#include <QFile>
#include <utility>

namespace quorvel {

LiveSender::LiveSender(Words words, QObject* parent) : QObject(parent), words_(std::move(words)) {}

LiveSender::~LiveSender() = default;

// Both the sender's refusals and its failures to write an unsent file come out as this object's
// message signal, which LiveOutputs::SendTo passes on to the message line.
void LiveSender::SetSender(std::unique_ptr<QueuedHttpSender> sender) {
  sender_ = std::move(sender);
  connect(sender_.get(), &QueuedHttpSender::refused, this, &LiveSender::message);
  connect(sender_.get(), &QueuedHttpSender::unsentFileFailed, this, &LiveSender::message);
}

std::string LiveSender::SaveUnsent() {
  // With no sender, because a problem kept it from sending, there is nothing to save and the
  // message line says nothing.
  if (!sender_) return {};
  const SpillQueue::Saved saved = sender_->SaveUnsent();
  // An empty path means no file was written; the error is returned as it stands, empty when
  // nothing waited.
  if (saved.path.empty()) return saved.error;
  // For example, 12 frames left for SatNOGS DB read "12 frame(s) not accepted by SatNOGS DB
  // written to" and then the file's path.
  QString note =
      QStringLiteral("%1 %2 not accepted by %3 written to %4")
          .arg(saved.lines)
          .arg(words_.lines, words_.server, QFile::decodeName(QByteArray::fromStdString(saved.path)));
  if (saved.lost > 0)
    note += QStringLiteral("; %1 more lost: %2").arg(saved.lost).arg(QString::fromStdString(saved.error));
  return note.toStdString();
}

// wait_for_server is not used; any text from SaveUnsent, even an error alone, gives 1.
int LiveSender::Finish(bool) { return SaveUnsent().empty() ? 0 : 1; }

}  // namespace quorvel
