// SPDX-License-Identifier: GPL-3.0-or-later
// A recording on disk as a ByteSource, through plain POSIX calls (no Qt), for
// the command line. Pipes and FIFOs (`decode /dev/stdin`, `<(...)`) are read
// too: what is read from them while the reader may still go back to the start
// is kept in an unnamed temporary file, which Rewind() reads again before the
// pipe goes on, and which vanishes with the process however it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "input/recording.h"

namespace quorvel {

class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // What Open takes: anything that gives bytes (a pipe, a FIFO, a device),
  // or regular files only.
  enum class Accept { kAnything, kRegularFiles };

  // Opens path for reading; false with the reason in error() when it cannot.
  // With kRegularFiles, a FIFO, socket, device or folder is never opened (a
  // FIFO would wait for a writer for ever): false, and error() says what it
  // is ("a FIFO, not a regular file").
  bool Open(const std::string& path, Accept accept = Accept::kAnything);
  // The file's size in bytes, 0 when it cannot be told (a pipe).
  std::uint64_t size() const;
  // A descriptor that becomes readable when the reading should stop (the
  // read end of a signal's self-pipe): a read waiting on a pipe then fails
  // with EINTR, however the signal fell between the reads.
  void set_wake_fd(int fd) { wake_fd_ = fd; }

  // Fills the buffer as far as the input goes. A read that a signal
  // interrupts fails (error() says so), so a command can stop.
  std::optional<std::size_t> Read(std::uint8_t* buffer, std::size_t size) override;
  // Back to the first byte; for a pipe only once, and only before
  // DoneLookingAhead().
  bool Rewind() override;
  void DoneLookingAhead() override;
  std::string error() const override { return error_; }

 private:
  std::optional<std::size_t> ReadInput(std::uint8_t* buffer, std::size_t size);
  bool Fail(const std::string& what);

  int fd_ = -1;
  int wake_fd_ = -1;
  bool seekable_ = true;
  int kept_fd_ = -1;        // a pipe's bytes read so far, while a rewind may come
  bool keeping_ = true;     // bytes read from the pipe still go to kept_fd_
  bool replaying_ = false;  // reading kept_fd_ again after the rewind
  std::string error_;
};

}  // namespace quorvel
