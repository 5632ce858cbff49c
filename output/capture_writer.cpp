// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/capture_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "decode/time_services.h"
#include "input/frame.h"
#include "input/kiss.h"

namespace quorvel {

namespace {

// The sync thread wakes this often, and it flushes only when something was written since its last
// flush.
constexpr auto kSyncInterval = std::chrono::seconds(1);

}  // namespace

void AppendCapturedFrame(Bytes& out, UnixMillis received_at, std::uint8_t command, ByteView data) {
  // Room for the data, one escape byte in 64 and 32 bytes for the timestamp frame and FENDs: 640
  // data bytes into an empty buffer need 682. Capacity at least doubles, so repeated appends cost
  // little.
  const std::size_t needed = out.size() + data.size() + data.size() / 64 + 32;
  if (out.capacity() < needed) out.reserve(std::max(needed, 2 * out.capacity()));
  // The receive time first, as its own frame: big-endian milliseconds, each
  // byte escaped where it happens to be FEND or FESC.
  const std::uint64_t stamp = StampOf(received_at);
  out.push_back(kFend);
  AppendKissEscaped(out, kTimestampCommand);
  for (std::size_t i = 0; i < kTimestampSize; ++i)
    AppendKissEscaped(out, static_cast<std::uint8_t>(stamp >> (56 - 8 * i)));
  out.push_back(kFend);
  // The data frame follows at once, so each frame in the file comes right after its own timestamp
  // frame.
  AppendKissFrame(out, data, command);
}

std::string CaptureFileName(UnixMillis received_at, int n) {
  std::string out = "quorvel4-";
  AppendTimeText(out, InstantOfStamp(StampOf(received_at)), TimeForm::kFileStamp);
  // n = 1 gives "quorvel4-STAMP.kss" and n = 3 gives "quorvel4-STAMP-3.kss", where STAMP is the
  // time of the first frame.
  if (n > 1) out += "-" + std::to_string(n);
  return out + ".kss";
}

CaptureWriter CaptureWriter::InFolder(std::string folder) {
  CaptureWriter w;
  // A non-empty folder_ is what makes Create pick a new numbered file; an empty folder means the
  // current directory.
  w.folder_ = folder.empty() ? std::string(".") : std::move(folder);
  return w;
}

CaptureWriter CaptureWriter::ToFile(std::string path) {
  CaptureWriter w;
  // folder_ stays empty, so Create opens this path for appending, and a file already there is
  // added to.
  w.path_ = std::move(path);
  return w;
}

CaptureWriter::CaptureWriter(CaptureWriter&& other) noexcept { *this = std::move(other); }

// Before taking over the other writer's file, the current one is closed and its sync thread
// joined; the moved-from writer is left with fd -1 and closed_ set, so its own destructor leaves
// the file alone.
CaptureWriter& CaptureWriter::operator=(CaptureWriter&& other) noexcept {
  if (this == &other) return *this;
  Close();
  StopSyncing();  // a file still closing in the background is waited for
  folder_ = std::move(other.folder_);
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  // The thread holds a pointer to the heap Syncer, not to this object, so moving the unique_ptr
  // keeps that pointer valid.
  syncer_ = std::move(other.syncer_);
  closed_ = std::exchange(other.closed_, true);
  closed_with_file_ = other.closed_with_file_;
  unsynced_ = std::exchange(other.unsynced_, false);
  bytes_written_ = other.bytes_written_;
  error_ = std::move(other.error_);
  buffer_ = std::move(other.buffer_);
  return *this;
}

CaptureWriter::~CaptureWriter() {
  Close();
  StopSyncing();
}

void CaptureWriter::StartSyncing() {
  syncer_ = std::make_unique<Syncer>();
  Syncer* s = syncer_.get();
  const int fd = fd_;
  s->thread = std::thread([s, fd] {
    std::unique_lock lock(s->mutex);
    // wait_for returns false on each timeout and true once stop is set; a file marked close_file
    // gets a last flush and is closed on this thread.
    while (!s->wake.wait_for(lock, kSyncInterval, [s] { return s->stop; })) {
      if (s->unsynced.exchange(false)) ::fdatasync(fd);
    }
    if (s->close_file) {
      ::fdatasync(fd);
      ::close(fd);
    }
    s->done = true;
  });
}

void CaptureWriter::StopSyncing() {
  if (!syncer_) return;
  {
    std::lock_guard lock(syncer_->mutex);
    syncer_->stop = true;  // maybe asked already, by CloseInBackground
  }
  syncer_->wake.notify_all();
  syncer_->thread.join();
  // A write the thread did not flush yet is handed back through unsynced_, so Close still flushes
  // it.
  if (syncer_->unsynced.exchange(false)) unsynced_ = true;
  syncer_.reset();
}

bool CaptureWriter::Fail(const std::string& what_path) {
  // errno must still hold the cause when this runs. The sync thread is stopped before the
  // descriptor is closed, so it never flushes a closed descriptor.
  error_ = "could not write " + what_path + ": " + std::strerror(errno);
  StopSyncing();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return false;
}

bool CaptureWriter::Create(UnixMillis first_received_at) {
  if (folder_.empty()) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail(path_);
    StartSyncing();
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    // Setting errno lets Fail describe the directory error through strerror.
    errno = ec.value();
    return Fail(folder_);
  }
  std::string base = folder_;
  if (base.back() != '/') base += '/';
  // O_EXCL: an existing capture is never opened again, let alone replaced.
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = base + CaptureFileName(first_received_at, n);
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      path_ = candidate;
      StartSyncing();
      return true;
    }
    // Only a name that is already taken moves on to the next number; any other open error ends the
    // search.
    if (errno != EEXIST) return Fail(candidate);
  }
  errno = EEXIST;
  return Fail(base + CaptureFileName(first_received_at));
}

bool CaptureWriter::WriteAll(const Bytes& bytes) {
  // Where the file ended before: a write that fails part way is cut back to
  // the last whole frame it wrote, so the capture never ends inside a frame
  // (and frames appended after a freed disk read on cleanly).
  const off_t start = ::lseek(fd_, 0, SEEK_END);
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::size_t written = bytes.size() - left;
      if (written > 0 && start >= 0) {
        // errno is saved first because ftruncate may change it before Fail reads it.
        const int reason = errno;
        const auto whole = std::upper_bound(frame_ends_.begin(), frame_ends_.end(), written);
        // With frame ends {40, 90, 150} and 120 bytes written, upper_bound finds 150 and 90 bytes
        // are kept; with 30 written, nothing is kept; an end equal to the count written counts as
        // whole.
        const std::size_t keep = whole == frame_ends_.begin() ? 0 : *(whole - 1);
        if (::ftruncate(fd_, start + static_cast<off_t>(keep)) == 0) bytes_written_ += keep;
        errno = reason;
      }
      return Fail(path_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  bytes_written_ += bytes.size();
  if (syncer_) {
    // While a sync thread runs, the flag goes to it; otherwise unsynced_ tells Close to flush.
    syncer_->unsynced.store(true, std::memory_order_relaxed);
  } else {
    unsynced_ = true;
  }
  return true;
}

bool CaptureWriter::Write(const RawArrival& arrival) {
  if (failed() || closed_) return false;
  // An empty arrival succeeds without opening a file, so no empty capture is ever created.
  if (arrival.frames.empty()) return true;
  if (fd_ < 0 && !Create(arrival.received_at)) return false;
  buffer_.clear();
  frame_ends_.clear();
  for (const RawFrame& f : arrival.frames) {
    AppendCapturedFrame(buffer_, arrival.received_at, f.command, arrival.data(f));
    // Ends are cumulative offsets into buffer_, which WriteAll uses to cut a failed write back to
    // whole frames.
    frame_ends_.push_back(buffer_.size());
  }
  return WriteAll(buffer_);
}

bool CaptureWriter::Write(UnixMillis received_at, std::uint8_t command, ByteView data) {
  if (failed() || closed_) return false;
  if (fd_ < 0 && !Create(received_at)) return false;
  buffer_.clear();
  AppendCapturedFrame(buffer_, received_at, command, data);
  frame_ends_.assign(1, buffer_.size());
  return WriteAll(buffer_);
}

void CaptureWriter::CloseInBackground() {
  if (closed_) return;
  // Without an open file or a sync thread, nothing can be handed over, so the file is closed at
  // once.
  if (fd_ < 0 || !syncer_) {
    Close();
    return;
  }
  closed_ = true;
  closed_with_file_ = true;
  {
    std::lock_guard lock(syncer_->mutex);
    syncer_->stop = true;
    syncer_->close_file = true;
  }
  syncer_->wake.notify_all();
  // The descriptor now belongs to the thread; clearing it keeps Close, Fail and the destructor
  // from closing it again, while the destructor's StopSyncing still joins the thread.
  fd_ = -1;  // the thread's now
}

// True once closed and either no thread was running or the thread has finished its last flush and
// close.
bool CaptureWriter::CloseDone() const { return closed_ && (!syncer_ || syncer_->done); }

void CaptureWriter::Close() {
  if (closed_) return;
  closed_ = true;
  // The thread is joined before the flush and close, so nothing else is using the descriptor while
  // they run.
  StopSyncing();
  if (fd_ < 0) return;
  if (unsynced_) ::fdatasync(fd_);
  ::close(fd_);
  fd_ = -1;
  closed_with_file_ = true;
}

}  // namespace quorvel
