// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tlm/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "tools/tlm/diagnostics.h"

namespace quorvel::tlm {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t repeated = 0;
volatile sig_atomic_t write_fd = -1;
int wake_fd = -1;
bool told = false;
struct sigaction earlier[3];

void OnSignal(int signal_number) {
  const int saved = errno;
  if (caught == 0) {
    caught = signal_number;
  } else {
    repeated = 1;
  }
  const unsigned char c = static_cast<unsigned char>(signal_number);
  if (write_fd >= 0) (void)!write(write_fd, &c, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  write_fd = fds_[1];
  wake_fd = fds_[0];
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &sa, &earlier[i]);
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (installed_) {
    // Once a stop has begun, a signal that comes after its work is done (a
    // second Ctrl-C, or the group's copy that timeout(1) sends) belongs to
    // the same stop: it is ignored until the program has ended with the
    // stop's own status, never left to end it by the signal instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], caught != 0 ? &ignore : &earlier[i], nullptr);
  }
  write_fd = -1;
  wake_fd = -1;
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void StopSignals::Drain() const {
  unsigned char buffer[16];
  while (fds_[0] >= 0 && read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

int StopSignals::Caught() { return caught; }

bool StopSignals::Repeated() { return repeated != 0; }

int StopSignals::WakeFd() { return wake_fd; }

std::string StopSignals::Word(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "interrupted";
    case SIGTERM:
      return "terminated";
    case SIGHUP:
      return "hung up";
    default:
      return "stopped";
  }
}

void NoteStopping(int signal_number) {
  if (told) return;
  told = true;
  PrintNote(StopSignals::Word(signal_number) + ": stopping");
}

void ThrowIfStopped() {
  const int s = StopSignals::Caught();
  if (s == 0) return;
  NoteStopping(s);
  throw Interrupted(s);
}

}  // namespace quorvel::tlm
