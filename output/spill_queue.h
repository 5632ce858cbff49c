// SPDX-License-Identifier: GPL-3.0-or-later
// The waiting room of a sender whose server may be away for a long time: text
// lines (InfluxDB points, the lines of a frame list) kept in order until the
// server has taken them, with a bound on the memory they take.
//
//   memory ──(past memory_limit bytes)──> file on disk ──(read back in order)──> sent
//
// Up to `memory_limit` bytes of lines wait in memory, back to back in a few
// large blocks (a few bytes of overhead per line). A line that would pass the
// bound moves the whole queue to a file, `<prefix>YYYYMMDD-HHMMSS<suffix>`
// (UTC, the moment it is made) in the owner's folder: the lines waiting in
// memory first, then every later line, appended. From then on memory holds
// only a read-ahead of the file's first waiting lines, up to the same bound,
// and the sender takes its batches from there; the lines sent are passed over
// by a read offset. Once every line of the file is sent, the file is removed
// and the queue lives in memory again.
//
// The file is the one the owner names as unsent when the work stops: Save()
// leaves exactly the lines not yet sent in it, in order, and closes it. A
// process killed outright still leaves its waiting lines on disk (with lines
// already sent before them, which a server that takes the same line twice as
// one copy does not mind).
//
// A disk that refuses a write loses nothing either: the line stays in memory,
// after the file's lines, error() says why, and later pushes try the disk
// again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class BackgroundFlush;

// Lines back to back in memory, first in first out.
class LineFifo {
 public:
  void Push(std::string_view line);
  // Appends the first lines to `out`: at most max_lines, and no more than
  // max_bytes, but always the first line (when there is one). Returns how many.
  std::size_t AppendFront(std::size_t max_lines, std::size_t max_bytes, std::string& out) const;
  // Drops the first n lines (at most all of them); returns their bytes.
  std::size_t Pop(std::size_t n);
  // Calls fn(text) for runs of whole lines, front to back.
  void ForEachRun(const std::function<bool(std::string_view)>& fn) const;
  void Clear();

  std::size_t size() const { return sizes_.size(); }
  std::size_t bytes() const { return bytes_; }
  bool empty() const { return sizes_.empty(); }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  // Emptied blocks kept for the next lines, up to a queue's worth (4 MiB):
  // a queue filled and emptied again and again (the live link's frames, each
  // connection) takes no memory from the system again each time.
  static constexpr std::size_t kSpareBlocks = 64;
  void NewBlock(std::size_t at_least);
  void Retire(std::string&& block);

  std::deque<std::string> blocks_;  // lines never span two blocks
  std::vector<std::string> spare_;
  std::deque<std::uint32_t> sizes_;  // each line's bytes, '\n' included
  std::size_t front_at_ = 0;         // where the first line starts in blocks_.front()
  std::size_t bytes_ = 0;
};

class SpillQueue {
 public:
  // A few megabytes: about 1300 InfluxDB points of 110 fields.
  static constexpr std::size_t kMemoryLimit = 4u << 20;

  struct Options {
    // The folder the file goes to, asked when the file is made; "." when it
    // gives nothing. Made when missing.
    std::function<std::string()> folder;
    std::string name_prefix = "quorvel-queue-";
    std::string name_suffix = ".txt";
    std::size_t memory_limit = kMemoryLimit;
    // Where Save() leaves the file's last flush to the disk, so that it
    // returns without waiting for the disk; none: Save() flushes itself.
    BackgroundFlush* flush = nullptr;
  };

  explicit SpillQueue(Options options);
  // Closes the file as it is (the lines from the read offset on are the ones
  // not sent); lines only in memory are gone. Call Save() first to keep them.
  ~SpillQueue();
  SpillQueue(const SpillQueue&) = delete;
  SpillQueue& operator=(const SpillQueue&) = delete;

  // Queues one line; a '\n' is added when it has none.
  void Push(std::string_view line);
  // Queues `count` whole lines, each ending in '\n', back to back in `text`:
  // as Push() of each, but in one write once they go to the file.
  void PushLines(std::string_view text, std::size_t count);

  // Appends the first waiting lines to `out` (see LineFifo::AppendFront),
  // reading them back from the file where they wait there. Returns how many;
  // 0 when none waits, or when the file cannot be read (error() says why).
  std::size_t Front(std::size_t max_lines, std::size_t max_bytes, std::string& out);
  // The first n lines were sent: they leave the queue.
  void Pop(std::size_t n);

  // From now on every line goes to the file, none stays in memory: for an
  // owner that has given up on its server and only keeps what comes.
  void KeepOnDisk();

  struct Saved {
    std::string path;       // the file holding the lines, empty when none waited
    std::size_t lines = 0;  // lines in it
    std::size_t lost = 0;   // lines that could not be written (error says why)
    std::string error;
  };
  // Writes every waiting line to the file (made now when all waited in
  // memory), leaves only those in it, flushes it to the disk (or has
  // Options::flush do that) and closes it. The queue is empty
  // afterwards and starts afresh.
  Saved Save();

  // Every waiting line, in order (the file's included): for tests and small
  // queues.
  std::string Contents() const;

  std::size_t size() const { return fd_ < 0 ? memory_.size() : file_lines_ + overflow_.size(); }
  bool empty() const { return size() == 0; }
  // Bytes of lines in memory (the file's read-ahead included).
  std::size_t memory_bytes() const { return memory_.bytes() + overflow_.bytes(); }
  // Whether the lines wait in a file.
  bool spilled() const { return fd_ >= 0; }
  // Whether the next line would not stay in memory.
  bool full() const { return fd_ >= 0 || memory_.bytes() >= memory_limit_; }
  // The file's path while there is one.
  const std::string& path() const { return path_; }
  std::size_t memory_limit() const { return memory_limit_; }
  // The last disk problem, empty when there was none.
  const std::string& error() const { return error_; }

 private:
  bool StartFile();
  bool WriteAtEnd(std::string_view text);
  void FlushOverflow();
  bool Refill();
  bool DropSentHead();
  void CloseFile(bool remove);
  bool Fail(const std::string& what);

  Options options_;
  std::size_t memory_limit_;
  // In memory mode: every waiting line. With a file: the read-ahead, the
  // first memory_.size() of the file's waiting lines.
  LineFifo memory_;
  // Lines the disk refused, waiting after the file's.
  LineFifo overflow_;
  int fd_ = -1;
  std::string path_;
  std::uint64_t read_at_ = 0;     // the first waiting line of the file
  std::uint64_t cached_end_ = 0;  // where the read-ahead ends
  std::uint64_t end_at_ = 0;      // the file's end
  std::size_t file_lines_ = 0;    // waiting lines in [read_at_, end_at_)
  std::string error_;
  std::string scratch_;
};

}  // namespace quorvel
