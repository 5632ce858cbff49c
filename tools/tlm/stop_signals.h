// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT (Ctrl-C), SIGTERM and SIGHUP end every long-running command of
// quorvel-tlm the same way: the work stops at the next safe point, points
// still waiting for InfluxDB are written to their file, temporary files are
// removed, captures are flushed and closed, and the command ends with the
// status of an interrupted run, 128 + the signal's number (listen, whose
// signal is its normal stop, keeps 0).
//
// The handler does no work of its own: it notes the signal and writes one
// byte into a pipe, which an event loop watches (read_fd()) and a plain loop
// polls (Caught()). The handlers stay in place until the command ends: a
// second signal (`timeout -s INT` sends one to the program and one to its
// process group, back to back) only cuts short the waits that remain, such
// as for the answer to a request on its way (Repeated()), never the writing
// of what still waits to its file. The handlers do not restart system calls,
// so a command blocked reading a pipe wakes up too.
#pragma once

#include <exception>
#include <string>

namespace quorvel::tlm {

class StopSignals {
 public:
  StopSignals();   // installs the handlers
  ~StopSignals();  // puts the earlier handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal has come; -1 when the pipe could not be made.
  int read_fd() const { return fds_[0]; }
  // Empties the pipe (for the event loop's notifier).
  void Drain() const;

  // The first stop signal that came, 0 while none has.
  static int Caught();
  // Whether more than one stop signal has come: the operator, or a
  // supervisor, asks again; waits are cut short.
  static bool Repeated();
  // The read end of the pipe of the handlers installed now (-1 when none):
  // it stays readable once a signal has come, unless an event loop drains it.
  static int WakeFd();
  // How the operator's note words it: "interrupted", "terminated", "hung up".
  static std::string Word(int signal_number);

 private:
  int fds_[2] = {-1, -1};
  bool installed_ = false;
};

// Ends a command that cannot stop through an event loop: thrown at the next
// safe point after a stop signal, it unwinds the command (its outputs clean up
// after themselves); main returns 128 + `signal_number`.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal_number) : signal_number_(signal_number) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

// The exit status of a run a signal ended.
inline int InterruptedStatus(int signal_number) { return 128 + signal_number; }

// Says "<word>: stopping" on standard error, once per run.
void NoteStopping(int signal_number);

// Throws Interrupted (with the note) when a stop signal has come.
void ThrowIfStopped();

}  // namespace quorvel::tlm
