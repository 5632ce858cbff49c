// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "app/program_folders.h"

namespace quorvel {

QString DefaultCaptureFolder(const QString& program_directory) {
  const QString beside = QDir(program_directory).filePath(QStringLiteral("captures"));
  const QFileInfo folder(beside);
  const bool writable =
      !LiesUnderUsr(program_directory) &&
      (folder.exists() ? folder.isDir() && folder.isWritable() : QFileInfo(program_directory).isWritable());
  if (writable) return beside;
  return QDir(UserDataFolder()).filePath(QStringLiteral("captures"));
}

LiveCapture::LiveCapture(KissTcpLink& link, LiveRoad& road, Say say, QObject* parent)
    : QObject(parent), link_(link), road_(road), say_(std::move(say)) {
  // Written bytes are with the operating system at once; the writer's own
  // thread puts them on the disk at least once a second.
  connect(&link_, &KissTcpLink::stateChanged, this, &LiveCapture::OnState);
}

LiveCapture::~LiveCapture() {
  Finish();
  closing_.clear();  // waits for their last flushes
}

void LiveCapture::SetFolder(const QString& folder) { folder_ = folder; }

QString LiveCapture::currentPath() const {
  return writer_ ? QFile::decodeName(QByteArray::fromStdString(writer_->path())) : QString();
}

void LiveCapture::Finish() {
  // Plugged in only while capturing: the link keeps no raw frames for nobody.
  road_.Unplug(*this);
  std::erase_if(closing_, [](const CaptureWriter& w) { return w.CloseDone(); });
  if (!writer_) return;
  // The window goes on at once; the writer's thread puts the rest on the disk.
  writer_->CloseInBackground();
  if (!writer_->CloseDone()) closing_.push_back(std::move(*writer_));
  writer_.reset();
}

void LiveCapture::FinishAndSay() {
  // The message line said "capturing to" the file; it says when that ends.
  QString closed;
  if (writer_ && writer_->created()) {
    closed = QStringLiteral("capture closed: %1, %2 %3")
                 .arg(currentPath())
                 .arg(frames_written_)
                 .arg(frames_written_ == 1 ? QStringLiteral("KISS frame") : QStringLiteral("KISS frames"));
  }
  Finish();
  if (!closed.isEmpty()) say_(closed);
}

void LiveCapture::OnState(LinkState state) {
  // Every connection gets a file of its own; the one before is closed when
  // its connection ends or a new one begins.
  if (state == LinkState::kConnected) {
    FinishAndSay();
    if (folder_.isEmpty()) return;
    writer_.emplace(CaptureWriter::InFolder(QFile::encodeName(folder_).toStdString()));
    frames_written_ = 0;
    road_.Plug(*this);
  } else if (state == LinkState::kClosed || state == LinkState::kPeerClosing || state == LinkState::kError) {
    FinishAndSay();
  }
}

void LiveCapture::TakeArrival(const RawArrival& arrival) {
  if (!writer_ || writer_->failed()) return;
  const bool had_file = writer_->created();
  if (!writer_->Write(arrival)) {
    say_(QStringLiteral("capture off: ") + QString::fromLocal8Bit(writer_->error()));
    return;
  }
  frames_written_ += arrival.frames.size();
  if (!had_file) {
    say_(QStringLiteral("capturing to ") + currentPath());
  }
}

}  // namespace quorvel
