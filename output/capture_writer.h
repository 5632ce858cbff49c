// SPDX-License-Identifier: GPL-3.0-or-later
// CaptureWriter: keeps every frame the live link receives on disk, with its
// receive time, as it arrives, so a pass survives a closed window, a crash or
// a server that restarts.
//
// The file is KISS with receive timestamps, the form other KISS tools write
// and read too: for each frame a timestamp frame
//
//   C0 09 <receive time: 8 bytes, big-endian milliseconds since 1970 UTC> C0
//
// then the frame itself, C0 <command> <data> C0, holding every data byte that
// arrived (not cut to a block; short frames too), both KISS-escaped. Readers
// that do not know command 9 skip the timestamps as frames of another kind.
//
// A capture is only ever appended to. Each Write() hands its bytes to the
// operating system before it returns (a crash of the program loses nothing
// already written); a thread of the writer's own flushes them to the disk
// once a second while there is something unflushed, so the link never waits
// for the disk, and Close() flushes the rest. The file is created at the
// first frame, so a silent connection leaves no empty file behind. A write
// that fails part way (a full disk) leaves the frames it wrote whole and
// takes back the rest: the capture ends at a frame's end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "decode/telemetry.h"
#include "decode/time_services.h"
#include "input/frame.h"

namespace quorvel {

// Appends the KISS bytes of one received frame with its timestamp frame.
// The stamp is the receive time in milliseconds (StampOf).
void AppendCapturedFrame(Bytes& out, UnixMillis received_at, std::uint8_t command, ByteView data);

// "quorvel4-YYYYMMDD-HHMMSS.kss" for the UTC time of `received_at` (as its
// stamp says it), with "-N" before ".kss" for the Nth name tried (n >= 2).
std::string CaptureFileName(UnixMillis received_at, int n = 1);

class CaptureWriter {
 public:
  // A capture named by its first frame, in `folder` (created when needed).
  static CaptureWriter InFolder(std::string folder);
  // A capture appended to one named file (created when needed).
  static CaptureWriter ToFile(std::string path);

  CaptureWriter(CaptureWriter&& other) noexcept;
  CaptureWriter& operator=(CaptureWriter&& other) noexcept;
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;
  ~CaptureWriter();

  // Appends one arrival's frames, all with its receive time. False when the
  // file could not be created or written (error() says why); the writer then
  // stays failed and takes nothing more.
  bool Write(const RawArrival& arrival);
  // Appends one frame received at `received_at`.
  bool Write(UnixMillis received_at, std::uint8_t command, ByteView data);

  // Flushes and closes; the writer takes nothing more.
  void Close();
  // Closes at once for the caller, who takes nothing more from it, while the
  // writer's thread flushes what is left to the disk and closes the file:
  // the window's thread never waits for the disk when a connection ends.
  // The bytes are with the operating system already. Destroying the writer
  // waits for that last flush; CloseDone() says whether it is over.
  void CloseInBackground();
  bool CloseDone() const;

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The file's path once it is created (empty before the first frame).
  const std::string& path() const { return path_; }
  bool created() const { return fd_ >= 0 || closed_with_file_; }
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  CaptureWriter() = default;
  bool Create(UnixMillis first_received_at);
  bool WriteAll(const Bytes& bytes);
  bool Fail(const std::string& what_path);
  void StartSyncing();
  void StopSyncing();

  // The flushing thread and what it shares with the writer; held apart so
  // the writer can be moved while the thread runs.
  struct Syncer {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool close_file = false;  // the thread makes the last flush and closes the file
    std::atomic<bool> unsynced{false};
    std::atomic<bool> done{false};
    std::thread thread;
  };
  std::unique_ptr<Syncer> syncer_;

  std::string folder_;  // naming by the first frame when set
  std::string path_;
  int fd_ = -1;
  bool closed_ = false;
  bool closed_with_file_ = false;
  bool unsynced_ = false;
  std::uint64_t bytes_written_ = 0;
  std::string error_;
  Bytes buffer_;
  std::vector<std::size_t> frame_ends_;  // where each frame (with its timestamp) ends in buffer_
};

}  // namespace quorvel
