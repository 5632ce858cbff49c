// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that takes only so many bytes per file, for tests of writers that
// must survive a full disk: a file size limit stands for it (and the signal
// that limit sends is ignored, so a write that passes it fails with EFBIG
// instead, after writing what still fits).
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace quorvel::test {

class FullDisk {
 public:
  explicit FullDisk(std::uintmax_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &signal_before_);
    getrlimit(RLIMIT_FSIZE, &limit_before_);
    rlimit full = limit_before_;
    full.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &full) == 0;
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &limit_before_);
    sigaction(SIGXFSZ, &signal_before_, nullptr);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool set() const { return set_; }

 private:
  struct sigaction signal_before_ {};
  rlimit limit_before_{};
  bool set_ = false;
};

}  // namespace quorvel::test
