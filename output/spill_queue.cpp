// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/spill_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "decode/time_services.h"
#include "output/background_flush.h"

namespace quorvel {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

// Reads exactly out.size() bytes at `at`.
bool ReadAt(int fd, std::uint64_t at, std::string& out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;  // shorter than the lines written to it: cut by someone else
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view text, std::uint64_t at) {
  while (!text.empty()) {
    const ssize_t n = pwrite(fd, text.data(), text.size(), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The permissions a new file gets (mkstemp makes it private).
void GiveNewFilePermissions(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, static_cast<mode_t>(0666 & ~mask));
}

}  // namespace

void LineFifo::NewBlock(std::size_t at_least) {
  if (!spare_.empty() && spare_.back().capacity() >= at_least) {
    blocks_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    return;
  }
  blocks_.emplace_back();
  blocks_.back().reserve(std::max(kBlockBytes, at_least));
}

void LineFifo::Retire(std::string&& block) {
  // Only blocks of the usual size are kept; a long line's block goes.
  if (spare_.size() >= kSpareBlocks || block.capacity() > 2 * kBlockBytes) return;
  block.clear();
  spare_.push_back(std::move(block));
}

void LineFifo::Push(std::string_view line) {
  if (blocks_.empty() || blocks_.back().size() + line.size() > blocks_.back().capacity())
    NewBlock(line.size());
  blocks_.back().append(line);
  sizes_.push_back(static_cast<std::uint32_t>(line.size()));
  bytes_ += line.size();
}

std::size_t LineFifo::AppendFront(std::size_t max_lines, std::size_t max_bytes, std::string& out) const {
  std::size_t block = 0;
  std::size_t at = front_at_;
  std::size_t taken = 0;
  std::size_t taken_bytes = 0;
  for (; taken < sizes_.size() && taken < max_lines; ++taken) {
    const std::size_t n = sizes_[taken];
    if (taken > 0 && taken_bytes + n > max_bytes) break;
    if (at == blocks_[block].size()) {
      ++block;
      at = 0;
    }
    out.append(blocks_[block], at, n);
    at += n;
    taken_bytes += n;
  }
  return taken;
}

std::size_t LineFifo::Pop(std::size_t n) {
  n = std::min(n, sizes_.size());
  std::size_t popped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (front_at_ == blocks_.front().size()) {
      Retire(std::move(blocks_.front()));
      blocks_.pop_front();
      front_at_ = 0;
    }
    front_at_ += sizes_.front();
    popped += sizes_.front();
    sizes_.pop_front();
  }
  bytes_ -= popped;
  if (sizes_.empty()) {
    Clear();
  } else if (front_at_ == blocks_.front().size()) {
    Retire(std::move(blocks_.front()));
    blocks_.pop_front();
    front_at_ = 0;
  }
  return popped;
}

void LineFifo::ForEachRun(const std::function<bool(std::string_view)>& fn) const {
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::size_t from = b == 0 ? front_at_ : 0;
    if (from < blocks_[b].size() && !fn(std::string_view(blocks_[b]).substr(from))) return;
  }
}

void LineFifo::Clear() {
  for (std::string& block : blocks_) Retire(std::move(block));
  blocks_.clear();
  sizes_.clear();
  front_at_ = 0;
  bytes_ = 0;
}

SpillQueue::SpillQueue(Options options)
    : options_(std::move(options)), memory_limit_(options_.memory_limit) {}

SpillQueue::~SpillQueue() {
  if (fd_ >= 0) CloseFile(false);
}

void SpillQueue::Push(std::string_view line) {
  if (line.empty() || line.back() != '\n') {
    scratch_.assign(line);
    scratch_ += '\n';
    line = scratch_;
  }
  if (fd_ < 0) {
    if (memory_.bytes() + line.size() <= memory_limit_ || !StartFile()) {
      // Within the bound; or the disk refused the file, and the line is kept
      // in memory rather than lost.
      memory_.Push(line);
      return;
    }
  }
  if (!overflow_.empty()) FlushOverflow();
  if (!overflow_.empty() || !WriteAtEnd(line)) {
    overflow_.Push(line);
    return;
  }
  ++file_lines_;
}

void SpillQueue::PushLines(std::string_view text, std::size_t count) {
  // The first line of `text`, '\n' included, taken off it.
  const auto take_line = [&text] {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    return line;
  };
  // Line by line while they stay in memory (each one's size is kept there)...
  for (; count > 0 && (fd_ < 0 || !overflow_.empty()); --count) Push(take_line());
  if (count == 0) return;
  // ... and the rest in one write at the file's end, or, when the disk
  // refuses it, after the file's lines in memory.
  if (WriteAtEnd(text)) {
    file_lines_ += count;
    return;
  }
  for (; count > 0; --count) overflow_.Push(take_line());
}

std::size_t SpillQueue::Front(std::size_t max_lines, std::size_t max_bytes, std::string& out) {
  if (fd_ < 0) return memory_.AppendFront(max_lines, max_bytes, out);
  if (file_lines_ == 0) return overflow_.AppendFront(max_lines, max_bytes, out);
  if (memory_.size() < file_lines_ && memory_.size() < max_lines && memory_.bytes() < max_bytes) Refill();
  return memory_.AppendFront(max_lines, max_bytes, out);
}

void SpillQueue::Pop(std::size_t n) {
  if (fd_ < 0) {
    memory_.Pop(n);
    return;
  }
  if (file_lines_ == 0) {
    overflow_.Pop(n);
    return;
  }
  // Only lines of the read-ahead are handed out while the file holds lines.
  const std::size_t k = std::min(n, memory_.size());
  read_at_ += memory_.Pop(k);
  file_lines_ -= k;
  if (file_lines_ > 0) return;
  // The file's every line is sent: it goes, and what the disk refused meanwhile
  // waits in memory as the queue's front.
  CloseFile(true);
  std::swap(memory_, overflow_);
  overflow_.Clear();
  memory_.Pop(n - k);
}

void SpillQueue::KeepOnDisk() {
  memory_limit_ = 0;
  if (fd_ < 0) {
    if (!memory_.empty()) StartFile();
    return;
  }
  memory_.Clear();
  cached_end_ = read_at_;
}

SpillQueue::Saved SpillQueue::Save() {
  Saved saved;
  if (fd_ < 0) {
    if (memory_.empty()) return saved;
    if (!StartFile()) {
      saved.lost = memory_.size();
      saved.error = error_;
      return saved;
    }
  }
  FlushOverflow();
  saved.lost = overflow_.size();
  // Where the lines already sent cannot be cut off, the file keeps them
  // before the waiting ones: sent twice, they are still one copy.
  DropSentHead();
  const bool flush_later = options_.flush != nullptr && file_lines_ > 0;
  if (!flush_later && fdatasync(fd_) != 0 && errno != EINVAL) Fail("cannot write " + path_);
  saved.lines = file_lines_;
  saved.error = error_;
  if (flush_later) {
    saved.path = path_;
    options_.flush->FlushAndClose(std::exchange(fd_, -1), path_);
    CloseFile(false);
  } else if (file_lines_ > 0) {
    saved.path = path_;
    CloseFile(false);
  } else {
    CloseFile(true);
  }
  memory_.Clear();
  overflow_.Clear();
  memory_limit_ = options_.memory_limit;
  error_.clear();
  return saved;
}

std::string SpillQueue::Contents() const {
  std::string out;
  const auto add = [&out](std::string_view run) {
    out += run;
    return true;
  };
  if (fd_ < 0) {
    memory_.ForEachRun(add);
    return out;
  }
  std::string file(static_cast<std::size_t>(end_at_ - read_at_), '\0');
  if (ReadAt(fd_, read_at_, file)) out = std::move(file);
  overflow_.ForEachRun(add);
  return out;
}

bool SpillQueue::Fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  return false;
}

bool SpillQueue::StartFile() {
  const std::string folder = options_.folder ? options_.folder() : std::string();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // when this fails, open says why
  }
  const std::string stamp = TimeText(DefaultClock().Now(), TimeForm::kFileStamp);
  // Never another run's file: "-2", "-3", ... when the name is taken.
  for (int n = 1; n < 1000; ++n) {
    std::string name =
        options_.name_prefix + stamp + (n > 1 ? "-" + std::to_string(n) : "") + options_.name_suffix;
    const std::string candidate = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
    const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      path_ = candidate;
      break;
    }
    if (errno != EEXIST || n == 999) return Fail("cannot write " + candidate);
  }
  read_at_ = cached_end_ = end_at_ = 0;
  // What waits in memory goes first, in order.
  bool written = true;
  memory_.ForEachRun([this, &written](std::string_view run) { return written = WriteAtEnd(run); });
  if (!written) {
    CloseFile(true);
    return false;
  }
  file_lines_ = memory_.size();
  cached_end_ = end_at_;
  if (memory_limit_ == 0) {
    memory_.Clear();
    cached_end_ = read_at_;
  }
  return true;
}

bool SpillQueue::WriteAtEnd(std::string_view text) {
  if (WriteAllAt(fd_, text, end_at_)) {
    end_at_ += text.size();
    return true;
  }
  const int error = errno;
  // A line cut by a full disk is taken back: the file holds whole lines only.
  (void)!ftruncate(fd_, static_cast<off_t>(end_at_));
  errno = error;
  return Fail("cannot write " + path_);
}

void SpillQueue::FlushOverflow() {
  while (!overflow_.empty()) {
    std::string line;
    overflow_.AppendFront(1, 0, line);
    if (!WriteAtEnd(line)) return;
    overflow_.Pop(1);
    ++file_lines_;
  }
}

bool SpillQueue::Refill() {
  std::size_t chunk = kReadChunk;
  std::string buffer;
  while (memory_.size() < file_lines_) {
    const std::uint64_t left = end_at_ - cached_end_;
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk)));
    if (!ReadAt(fd_, cached_end_, buffer)) return Fail("cannot read " + path_);
    bool took = false;
    for (std::size_t at = 0;;) {
      const std::size_t end = buffer.find('\n', at);
      if (end == std::string::npos) break;
      const std::string_view line(buffer.data() + at, end + 1 - at);
      if (!memory_.empty() && memory_.bytes() + line.size() > memory_limit_) return true;
      memory_.Push(line);
      cached_end_ += line.size();
      took = true;
      if (memory_.size() == file_lines_) return true;
      at = end + 1;
    }
    if (!took) {
      if (buffer.size() == left) {
        errno = EIO;  // the file ends inside a line: not as it was written
        return Fail("cannot read " + path_);
      }
      chunk *= 2;  // a line longer than the chunk
    }
  }
  return true;
}

bool SpillQueue::DropSentHead() {
  if (read_at_ == 0) return true;
  // The waiting lines are copied to a new file that then takes the name, so a
  // failure part way leaves the old file whole.
  std::string temp = path_ + ".partial-XXXXXX";
  const int out = mkstemp(temp.data());
  if (out < 0) return Fail("cannot write " + temp);
  GiveNewFilePermissions(out);
  std::string buffer;
  std::uint64_t written = 0;
  bool ok = true;
  for (std::uint64_t at = read_at_; ok && at < end_at_; at += buffer.size()) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(end_at_ - at, kReadChunk)));
    ok = ReadAt(fd_, at, buffer) && WriteAllAt(out, buffer, written);
    written += buffer.size();
  }
  if (!ok || fdatasync(out) != 0 || std::rename(temp.c_str(), path_.c_str()) != 0) {
    Fail("cannot write " + path_);
    close(out);
    unlink(temp.c_str());
    return false;
  }
  close(fd_);
  fd_ = out;
  end_at_ -= read_at_;
  cached_end_ -= read_at_;
  read_at_ = 0;
  return true;
}

void SpillQueue::CloseFile(bool remove) {
  if (fd_ >= 0) close(fd_);
  if (remove) unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
  read_at_ = cached_end_ = end_at_ = 0;
  file_lines_ = 0;
}

}  // namespace quorvel
