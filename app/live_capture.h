// SPDX-License-Identifier: GPL-3.0-or-later
// The window's raw capture of the live link: every frame received, with its
// receive time, appended to a file as it arrives (output/capture_writer.h),
// before the display refresh of that arrival. One file per connection, made
// at its first frame and named by its UTC time, in the capture folder. The
// message line names the file when it is made ("capturing to <path>") and
// when its connection ends ("capture closed: <path>, <N> KISS frames"); a capture
// that cannot be written is said there ("capture off: could not write
// <path>: <reason>") and the link goes on without it until the next
// connection.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "input/frame.h"
#include "input/kiss_tcp_link.h"
#include "input/live_road.h"
#include "output/capture_writer.h"

namespace quorvel {

// Where captures go unless conf.ini says otherwise: "captures" beside the
// program, or, where that cannot be written or lies under /usr (an installed
// program), "captures" in the user's application data folder.
QString DefaultCaptureFolder(const QString& program_directory);

class LiveCapture : public QObject, public ArrivalOutput {
  Q_OBJECT

 public:
  using Say = std::function<void(const QString& text)>;

  // link and road must outlive the capture; it is plugged into the road
  // while a connection is captured.
  LiveCapture(KissTcpLink& link, LiveRoad& road, Say say, QObject* parent = nullptr);
  ~LiveCapture() override;

  // The folder new captures go to; an empty folder switches capturing off.
  void SetFolder(const QString& folder);
  const QString& folder() const { return folder_; }
  // The file of the current connection; empty before its first frame.
  QString currentPath() const;

 private:
  void OnState(LinkState state);
  void TakeArrival(const RawArrival& arrival) override;
  void Finish();
  // Finish, and the message line names the file closed and its frames.
  void FinishAndSay();

  KissTcpLink& link_;
  LiveRoad& road_;
  Say say_;
  QString folder_;
  std::optional<CaptureWriter> writer_;
  std::uint64_t frames_written_ = 0;  // into writer_'s file
  // Captures of ended connections whose last flush to the disk is still under
  // way; destroying the capture waits for them.
  std::vector<CaptureWriter> closing_;
};

}  // namespace quorvel
