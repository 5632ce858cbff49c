// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/alarm_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/tlm/commands.h"
#include "tools/tlm/diagnostics.h"
#include "tools/tlm/listen_session.h"

namespace quorvel::tlm {

// A folder is refused before open() with words of its own; error_ becomes problem() and fd_ stays
// -1, so TakeAlarm writes nothing.
AlarmLog::AlarmLog(std::string path) : path_(std::move(path)) {
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error_ = "--alarm-log: cannot write " + path_ + ": it is a folder";
    return;
  }
  // O_APPEND puts each write at the current end even when other runs share the file. O_CLOEXEC
  // keeps the descriptor out of child processes, and umask narrows 0666.
  fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = "--alarm-log: cannot write " + path_ + ": " + std::strerror(errno);
}

AlarmLog::~AlarmLog() {
  if (fd_ >= 0) close(fd_);
}

void AlarmLog::TakeAlarm(const AlarmEvent& event) {
  // After a write failure fd_ is -1, so later events are dropped without another message.
  if (fd_ < 0) return;
  line_.clear();
  AppendAlarmLogLine(line_, event);
  if (Append(line_)) {
    ++lines_;
    return;
  }
  // Append left the write's own errno in place, so strerror names the real cause.
  error_ = "--alarm-log: cannot write " + path_ + ": " + std::strerror(errno);
  PrintError(error_ + "; the alarm log stops, the link and the other outputs go on");
  close(fd_);
  fd_ = -1;
}

bool AlarmLog::Append(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    // A short write advances `rest` and loops; EINTR retries the same bytes.
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Part of the line went in (a full disk): cut it off again, so that the
      // log never ends inside a line.
      const int reason = errno;
      struct stat st {};
      // For an 80-byte line that failed after 50 bytes went in, `rest` holds 30 and written is 50,
      // so the file is cut back by 50. Only a regular file at least that long is cut; a pipe or
      // terminal cannot be.
      const auto written = static_cast<off_t>(line.size() - rest.size());
      if (written > 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= written)
        (void)!ftruncate(fd_, st.st_size - written);
      // fstat or ftruncate may have changed errno; the caller reports the write's error.
      errno = reason;
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int AlarmLog::Finish(bool /*wait_for_server*/) {
  if (!finished_) {
    finished_ = true;
    // The count is left out only when the file failed before any line went in. The status below is
    // 1 whenever an error happened, even after lines were written.
    if (error_.empty() || lines_ > 0) {
      PrintNote(std::to_string(lines_) + (lines_ == 1 ? " alarm event" : " alarm events") + " written to " +
                path_);
    }
  }
  return error_.empty() ? kExitOk : kExitInputError;
}

std::unique_ptr<LiveOutput> ListenAlarmLog(const ListenSettings& settings, ListenRoads& roads) {
  if (!settings.alarm_log || roads.alarms == nullptr) return nullptr;
  // A log whose open failed is still plugged; its problem() carries the error.
  auto log = std::make_unique<AlarmLog>(*settings.alarm_log);
  roads.alarms->Plug(*log);
  return log;
}

}  // namespace quorvel::tlm
