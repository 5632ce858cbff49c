// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unsent_resend.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "input/frame_list_reader.h"
#include "input/unsent_files.h"

namespace quorvel {

namespace {

// Counts LF bytes and adds one for a last line without a line end; last starts as LF, so an empty
// or unopenable file counts 0, "a LF b" counts 2 and "a LF" counts 1.
std::size_t CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t lines = 0;
  char buffer[1 << 16];
  char last = '\n';
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    last = buffer[n - 1];
  }
  return lines + (last != '\n' ? 1 : 0);
}

// at_end is set once the file gave fewer bytes than asked; error stays empty unless the open or a
// read failed.
struct SliceRead {
  std::string text;
  bool at_end = false;
  std::string error;
};

// Whole lines from `offset` on, about `bytes` of them (one longer line whole);
// at the file's end the rest, a last line without line end included.
SliceRead ReadLines(const std::string& path, std::uint64_t offset, std::size_t bytes) {
  SliceRead read;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    read.error = std::strerror(errno);
    return read;
  }
  in.seekg(static_cast<std::streamoff>(offset));
  std::string block(bytes, '\0');
  for (;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    read.text.append(block.data(), n);
    // A short read is the file's end: everything read, a cut-off last line included, goes back as
    // it is.
    if (n < block.size()) {
      if (in.bad()) read.error = "read error";
      read.at_end = true;
      return read;
    }
    // With no LF yet, the loop appends another block: with 4-byte blocks and "abcdefg LF h", the
    // first read finds none, the second ends in LF, and text is cut to "abcdefg LF".
    const std::size_t end = read.text.rfind('\n');
    if (end != std::string::npos) {
      // The part of a line after the last line end is read again next time.
      read.text.resize(end + 1);
      return read;
    }
  }
}

// Leaves in `path` the byte ranges `kept` and then everything from `from` on
// (through a new file put in its place); removes it when that is nothing.
bool RewriteKeeping(const std::string& path, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& kept,
                    std::uint64_t from, std::string& error) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Nothing kept and nothing past from: every line was dealt with, so the file is removed rather
  // than rewritten empty.
  if (kept.empty() && from >= size) {
    if (std::remove(path.c_str()) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  // The copy is made beside the file and renamed over it only when complete, so a failed copy
  // leaves the file as it was.
  const std::string part = path + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = kept;
  // Kept ranges come first, in the file order KeepLine appends them, then the unsettled tail up to
  // the size measured above.
  if (from < size) ranges.emplace_back(from, size);
  std::string buffer(1 << 16, '\0');
  for (const auto& [begin, end] : ranges) {
    in.seekg(static_cast<std::streamoff>(begin));
    for (std::uint64_t left = end - begin; left > 0 && in;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      in.read(buffer.data(), static_cast<std::streamsize>(n));
      const auto got = static_cast<std::size_t>(in.gcount());
      out.write(buffer.data(), static_cast<std::streamsize>(got));
      left -= got;
      // A short read stops this range; the stream's failed state then makes good false below.
      if (got < n) break;
    }
  }
  out.flush();
  const bool good = static_cast<bool>(in) && static_cast<bool>(out);
  out.close();
  if (!good || out.fail()) {
    error = "could not write " + part;
    std::remove(part.c_str());
    return false;
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    error = ec.message();
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::vector<FoundUnsentFile> FindUnsentFiles(const std::string& folder, const std::string& prefix,
                                             const std::string& suffix) {
  std::vector<FoundUnsentFile> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    if (!entry.is_regular_file(ec)) continue;
    found.push_back({entry.path().string(), 0});
  }
  // The names carry the UTC moment each file was made.
  std::sort(found.begin(), found.end(), [](const FoundUnsentFile& a, const FoundUnsentFile& b) {
    return std::filesystem::path(a.path).filename() < std::filesystem::path(b.path).filename();
  });
  // Counting reads every file whole, after sorting; LookAgain runs all of this as a background
  // job.
  for (FoundUnsentFile& f : found) f.lines = CountLines(f.path);
  return found;
}

UnsentResend::UnsentResend(Kind kind, std::function<std::string()> folder,
                           std::function<std::string()> in_use, QObject* parent)
    : QObject(parent), kind_(kind), folder_(std::move(folder)), in_use_(std::move(in_use)) {
  // The poll calls Settle every kPollMillis while a slice is out; TakeSlice starts it, and Settle
  // and StartNextFile stop it.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMillis);
  connect(poll_, &QTimer::timeout, this, &UnsentResend::Settle);
}

UnsentResend::UnsentResend(InfluxSender::Options options, std::function<std::string()> folder,
                           std::function<std::string()> in_use, QObject* parent)
    : UnsentResend(Kind::kInflux, std::move(folder), std::move(in_use), parent) {
  influx_options_ = std::move(options);
  influx_options_.unsent_folder = folder_;
  prefix_ = kInfluxUnsentPrefix;
  suffix_ = kInfluxUnsentSuffix;
}

UnsentResend::UnsentResend(SidsSender::Options options, std::function<std::string()> folder,
                           std::function<std::string()> in_use, QObject* parent)
    : UnsentResend(Kind::kSids, std::move(folder), std::move(in_use), parent) {
  sids_options_ = std::move(options);
  sids_options_.unsent_folder = folder_;
  sids_options_.flush_in_background = false;
  prefix_ = kSidsUnsentPrefix;
  suffix_ = kSidsUnsentSuffix;
}

UnsentResend::~UnsentResend() { Stop(); }

// Idle means no look under way, no file in hand, none queued and no background job.
bool UnsentResend::idle() const { return !looking_ && path_.empty() && queue_.empty() && !job_running_; }

// Jobs run one at a time on thread_, in the order given; each returns a function that later runs
// on the owner's thread.
void UnsentResend::InBackground(std::function<std::function<void()>()> work) {
  if (stopped_) return;
  jobs_.push_back(std::move(work));
  if (!job_running_) NextJob();
}

void UnsentResend::NextJob() {
  if (stopped_ || job_running_ || jobs_.empty()) return;
  // The previous job's work is done by now; joining reclaims its thread before thread_ is reused.
  if (thread_.joinable()) thread_.join();
  job_running_ = true;
  thread_ = std::thread([this, work = std::move(jobs_.front())] {
    std::function<void()> then = work();
    // Back on the owner's thread; dropped there if the owner has gone.
    QMetaObject::invokeMethod(
        this,
        [this, then = std::move(then)] {
          job_running_ = false;
          // Once stopped, a job's result is dropped and no further job starts.
          if (stopped_) return;
          then();
          NextJob();
        },
        Qt::QueuedConnection);
  });
  jobs_.pop_front();
}

void UnsentResend::LookAgain() {
  if (stopped_) return;
  // A request made during a look is noted once and run when that look's result arrives, so any
  // number of requests make one further look.
  if (looking_) {
    look_again_ = true;
    return;
  }
  looking_ = true;
  // folder_() is called here, on the owner's thread; only the listing and the line counts run in
  // the background.
  InBackground([folder = folder_(), prefix = prefix_, suffix = suffix_, this]() -> std::function<void()> {
    auto found = FindUnsentFiles(folder, prefix, suffix);
    return [this, found = std::move(found)]() mutable { TakeFound(std::move(found)); };
  });
}

void UnsentResend::NoteServerAnswered() {
  // Only an answer that comes after server_away_ was set starts a fresh look.
  if (!server_away_) return;
  server_away_ = false;
  LookAgain();
}

void UnsentResend::TakeFound(std::vector<FoundUnsentFile> found) {
  looking_ = false;
  // The live sender may have begun a file of its own since the look: it is
  // told apart now, on the thread that makes it.
  const std::string busy = in_use_ ? in_use_() : std::string();
  const auto busy_name = std::filesystem::path(busy).filename();
  std::error_code ignored;
  for (FoundUnsentFile& f : found) {
    // known_ keeps a file from being queued twice across looks.
    if (known_.count(f.path) != 0) continue;
    // Sent and removed since the look.
    if (!std::filesystem::exists(f.path, ignored)) continue;
    // The live sender's file is skipped without entering known_, so a later look can still take
    // it.
    if (!busy.empty() && std::filesystem::path(f.path).filename() == busy_name) continue;
    known_.insert(f.path);
    queued_lines_ += f.lines;
    queue_.push_back(std::move(f));
  }
  // A file already in hand carries on; the new ones wait in queue_.
  if (path_.empty()) StartNextFile();
  if (look_again_) {
    look_again_ = false;
    LookAgain();
  }
}

void UnsentResend::StartNextFile() {
  path_.clear();
  if (stopped_ || queue_.empty()) {
    poll_->stop();
    return;
  }
  FoundUnsentFile next = std::move(queue_.front());
  queue_.pop_front();
  queued_lines_ -= std::min(queued_lines_, next.lines);
  path_ = next.path;
  current_left_ = next.lines;
  accepted_ = 0;
  dropped_ = 0;
  slice_at_ = 0;
  settled_to_ = 0;
  slice_.clear();
  lines_.clear();
  next_line_ = 0;
  slice_at_end_ = false;
  kept_.clear();
  finish_ran_ = false;
  finishing_ = false;
  // Each file gets a fresh sender, so its cumulative counts start at this file's first line.
  MakeSender();
  ReadSlice();
}

void UnsentResend::RetireSender() {
  if (influx_) {
    influx_->Stop();
    disconnect(influx_.get(), nullptr, this, nullptr);
    retired_.push_back(std::move(influx_));
  }
  if (sids_) {
    sids_->Stop();
    disconnect(sids_.get(), nullptr, this, nullptr);
    retired_.push_back(std::move(sids_));
  }
  // Retired senders are stopped and disconnected now but freed on the next event-loop pass:
  // RetireSender can run inside a sender's own progressed signal (through Settle into FinishFile
  // or MakeSender), where the emitter must not be destroyed.
  if (!retired_.empty()) QTimer::singleShot(0, this, [this] { retired_.clear(); });
}

void UnsentResend::MakeSender() {
  RetireSender();
  accepted_seen_ = 0;
  refused_seen_ = 0;
  if (kind_ == Kind::kInflux) {
    influx_ = std::make_unique<InfluxSender>(influx_options_);
    connect(influx_.get(), &InfluxSender::progressed, this, [this] {
      NoteServerAnswered();
      Settle();
    });
    connect(influx_.get(), &InfluxSender::retrying, this, [this] { NoteServerAway(); });
    connect(influx_.get(), &InfluxSender::refused, this, &UnsentResend::Say);
  } else {
    sids_ = std::make_unique<SidsSender>(sids_options_);
    connect(sids_.get(), &SidsSender::progressed, this, [this] {
      NoteServerAnswered();
      Settle();
    });
    connect(sids_.get(), &SidsSender::retrying, this, [this] { NoteServerAway(); });
    connect(sids_.get(), &SidsSender::refused, this, &UnsentResend::Say);
  }
}

void UnsentResend::ReadSlice() {
  reading_ = true;
  // Each slice starts at settled_to_, the byte after the last line settled.
  InBackground([path = path_, at = settled_to_, this]() -> std::function<void()> {
    SliceRead read = ReadLines(path, at, kSliceBytes);
    return [this, read = std::move(read)]() mutable {
      TakeSlice(std::move(read.text), read.at_end, read.error);
    };
  });
}

void UnsentResend::TakeSlice(std::string text, bool at_end, const std::string& error) {
  reading_ = false;
  if (!error.empty()) {
    Say(QStringLiteral("cannot read %1: %2; it is not sent again")
            .arg(QFile::decodeName(QByteArray::fromStdString(path_)), QString::fromStdString(error)));
    // The file is left as it is and stays in known_, so later looks do not queue it again.
    current_left_ = 0;
    RetireSender();
    StartNextFile();
    return;
  }
  slice_ = std::move(text);
  // Line offsets in lines_ are relative to slice_; slice_at_ turns them into file offsets.
  slice_at_ = settled_to_;
  slice_at_end_ = at_end;
  lines_.clear();
  next_line_ = 0;
  std::string points;
  std::size_t point_count = 0;
  UnixMillis received_at{};
  Bytes data;
  for (std::size_t begin = 0; begin < slice_.size();) {
    std::size_t end = slice_.find('\n', begin);
    const bool whole = end != std::string::npos;
    end = whole ? end + 1 : slice_.size();
    std::string_view line(slice_.data() + begin, end - begin);
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
    Line l{begin, end, LineFate::kSend};
    // Only spaces and tabs count as blank, and such a line is dropped from the file.
    if (bare.find_first_not_of(" \t") == std::string_view::npos) {
      l.fate = LineFate::kDrop;  // a blank line holds nothing to send
    } else if (!whole) {
      l.fate = LineFate::kKeep;  // cut off as it was written: not sent as if whole
    } else if (kind_ == Kind::kSids && !ParseFrameListLine(bare, received_at, data)) {
      l.fate = LineFate::kKeep;
    }
    lines_.push_back(l);
    if (l.fate == LineFate::kSend) {
      if (kind_ == Kind::kInflux) {
        points.append(line);
        ++point_count;
      } else {
        sids_->AddLine(bare);
      }
    }
    begin = end;
  }
  if (point_count > 0) {
    // All points of the slice go to the sender in one Add, followed by a flush.
    influx_->Add(points);
    influx_->Flush();
  }
  poll_->start();
  Settle();
}

bool UnsentResend::PassToNextSent() {
  // Blank and kept lines ahead of the next line to send are settled at once; true while a line to
  // send remains, with next_line_ on it.
  while (next_line_ < lines_.size() && lines_[next_line_].fate != LineFate::kSend) {
    const Line& l = lines_[next_line_];
    if (l.fate == LineFate::kKeep) {
      KeepLine(l);
    } else {
      ++dropped_;
    }
    SettleLine(l);
  }
  return next_line_ < lines_.size();
}

void UnsentResend::KeepLine(const Line& l) {
  const std::uint64_t begin = slice_at_ + l.begin, end = slice_at_ + l.end;
  // Touching ranges merge: kept lines at [100, 110) and [110, 125) make one range [100, 125).
  if (!kept_.empty() && kept_.back().second == begin) {
    kept_.back().second = end;
  } else {
    kept_.emplace_back(begin, end);
  }
}

void UnsentResend::SettleLine(const Line& l) {
  // settled_to_ is a file offset: everything before it has been dealt with, and Stop and
  // FinishFile rewrite from there.
  settled_to_ = slice_at_ + l.end;
  if (current_left_ > 0) --current_left_;
  ++next_line_;
}

void UnsentResend::Settle() {
  // Nothing settles while a slice is being read or the file is being finished.
  if (stopped_ || path_.empty() || reading_ || finishing_) return;
  // The sender's counts are cumulative; only their growth since the last Settle is new.
  std::size_t refused = SenderRefused() - refused_seen_;
  std::size_t accepted = SenderAccepted() - accepted_seen_;
  refused_seen_ += refused;
  accepted_seen_ += accepted;
  // One frame is on its way at a time: the refusals since the last
  // acceptance came before it.
  for (; refused > 0 && PassToNextSent(); --refused) {
    // With lines A, B and C to send and one refusal and two acceptances since last time, A stays
    // in the file while B and C leave it.
    KeepLine(lines_[next_line_]);
    SettleLine(lines_[next_line_]);
  }
  for (; accepted > 0 && PassToNextSent(); --accepted) {
    ++accepted_;
    SettleLine(lines_[next_line_]);
  }
  // While the sender still holds lines, this waits for its next signal or the poll.
  if (SenderWaiting() > 0) return;
  // Nothing waits in the sender: every line it was given has been answered.
  // (Should a count ever fall short, the lines stay in the file.)
  for (; next_line_ < lines_.size();) {
    if (lines_[next_line_].fate == LineFate::kSend) lines_[next_line_].fate = LineFate::kKeep;
    PassToNextSent();
  }
  poll_->stop();
  lines_.clear();
  slice_.clear();
  if (!slice_at_end_) {
    // A sender that has set refused frames aside is made afresh, so that
    // they never pile up in it.
    if (SenderRefused() > 0) MakeSender();
    ReadSlice();
    return;
  }
  FinishFile();
}

void UnsentResend::FinishFile() {
  finishing_ = true;
  RetireSender();
  // untouched: no line accepted and none dropped.
  const bool untouched = accepted_ == 0 && dropped_ == 0;
  const QString path = QFile::decodeName(QByteArray::fromStdString(path_));
  const std::size_t accepted = accepted_;
  const bool any_kept = !kept_.empty();
  auto kept = kept_;
  const std::uint64_t to = settled_to_;
  InBackground([path = path_, kept = std::move(kept), to, untouched, this]() -> std::function<void()> {
    std::string error;
    // In an untouched file with kept lines, every settled line was kept, so the rewrite would copy
    // the file unchanged and is skipped; an untouched file with nothing kept still goes to
    // RewriteKeeping, which removes it when empty.
    const bool done = untouched && !kept.empty() ? true : RewriteKeeping(path, kept, to, error);
    // Set on the worker thread; Stop joins that thread before reading it, so the file is never
    // rewritten twice.
    finish_ran_ = true;
    return [this, done, error] {
      finishing_ = false;
      if (!done) {
        Say(QStringLiteral("cannot rewrite %1: %2")
                .arg(QFile::decodeName(QByteArray::fromStdString(path_)), QString::fromStdString(error)));
      }
      // Removed files leave the known ones: a later file of that name is new.
      if (kept_.empty() && done) known_.erase(path_);
      StartNextFile();
    };
  });
  // The message is said at once, before the rewrite has run; nothing is said when nothing was
  // accepted and nothing kept.
  const QString what = LineWord();
  if (!any_kept) {
    if (accepted > 0) {
      Say(QStringLiteral("%1 %2 from %3 accepted by %4; the file is removed")
              .arg(accepted)
              .arg(what, path, ServerName()));
    }
  } else {
    Say(QStringLiteral("%1 %2 from %3 accepted by %4; those not accepted stay in it")
            .arg(accepted)
            .arg(what, path, ServerName()));
  }
  current_left_ = 0;
}

void UnsentResend::Stop() {
  if (stopped_) return;
  stopped_ = true;
  poll_->stop();
  // Senders go first, then the running job is waited for and pending ones are dropped, before the
  // file is touched.
  influx_.reset();
  sids_.reset();
  retired_.clear();
  if (thread_.joinable()) thread_.join();
  jobs_.clear();
  job_running_ = false;
  if (path_.empty() || finish_ran_) return;
  // Whatever was accepted leaves the file; the rest stays, in order.
  if (settled_to_ == 0 && kept_.empty()) return;
  if (accepted_ == 0 && dropped_ == 0) return;
  std::string error;
  // This runs on the calling thread, and a failure here is not reported.
  RewriteKeeping(path_, kept_, settled_to_, error);
}

std::size_t UnsentResend::SenderAccepted() const {
  if (influx_) return influx_->acceptedCount();
  if (sids_) return sids_->acceptedCount();
  return 0;
}

std::size_t UnsentResend::SenderRefused() const { return sids_ ? sids_->refusedCount() : 0; }

std::size_t UnsentResend::SenderWaiting() const {
  if (influx_) return influx_->waitingCount();
  if (sids_) return sids_->waitingCount();
  return 0;
}

QString UnsentResend::ServerName() const {
  return kind_ == Kind::kInflux ? QStringLiteral("InfluxDB") : QStringLiteral("SatNOGS DB");
}

QString UnsentResend::LineWord() const {
  return kind_ == Kind::kInflux ? QStringLiteral("point(s)") : QStringLiteral("frame(s)");
}

void UnsentResend::Say(const QString& text) {
  // Each distinct text is emitted once for the object's life; a repeat of the same message is
  // swallowed.
  if (said_.insert(text).second) emit message(text);
}

}  // namespace quorvel
