// SPDX-License-Identifier: GPL-3.0-or-later
// Sending again what was left unsent: the unsent files a sender leaves when
// its server was away as the work stopped (quorvel-unsent-*.lp for InfluxDB,
// quorvel-sids-unsent-*.txt for SatNOGS DB), found in the folder they were
// written to and sent through a sender of their own, oldest first (their
// names carry the UTC moment they were made).
//
//   folder ──(listed, lines counted: a thread)──> files, oldest first
//   file ──(read a slice of whole lines at a time: a thread)──> sender ──> server
//
// Nothing of it runs on the window's thread but the sender's requests, which
// never wait. A file is removed once the server has accepted every line of
// it. Lines the server refuses for good (SatNOGS DB's 4xx), lines that are
// not what the sender sends (a frame-list line that does not read, a last
// line cut off without its line end) stay in the file, which then holds only
// them, and is not tried again before the next start. When the work stops
// part way (the window closes), the file keeps exactly what was not yet
// accepted: the refused lines first, then the lines not yet answered. A line
// on its way at that moment may have reached the server; it is sent again
// next time.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/influx_sender.h"
#include "output/sids_sender.h"

class QTimer;

namespace quorvel {

// An unsent file found in the folder, with the lines it holds.
struct FoundUnsentFile {
  std::string path;
  std::size_t lines = 0;
};

// The files of `folder` whose names start with `prefix` and end with
// `suffix`, oldest first, with their lines counted (a last line without line
// end included).
std::vector<FoundUnsentFile> FindUnsentFiles(const std::string& folder, const std::string& prefix,
                                             const std::string& suffix);

class UnsentResend : public QObject {
  Q_OBJECT

 public:
  // The bytes read from a file at a time (a longer line is read whole).
  static constexpr std::size_t kSliceBytes = 1u << 20;
  // How often the sender's counts are looked at while a slice is on its way.
  static constexpr int kPollMillis = 200;

  // `folder` names the folder of the unsent files at each look; `in_use`
  // the file the live sender is filling at that moment (never touched).
  UnsentResend(InfluxSender::Options options, std::function<std::string()> folder,
               std::function<std::string()> in_use, QObject* parent = nullptr);
  UnsentResend(SidsSender::Options options, std::function<std::string()> folder,
               std::function<std::string()> in_use, QObject* parent = nullptr);
  // Stop()s first.
  ~UnsentResend() override;

  // Looks in the folder (on a thread of its own) and queues the files not
  // queued, sent or kept before; sending starts with the oldest.
  void LookAgain();
  // The server was seen away: the next time it answers, the folder is looked
  // at again (for files left while it was away).
  void NoteServerAway() { server_away_ = true; }
  // The server answered: looks again when it had been away.
  void NoteServerAnswered();

  // Lines of the files found that still wait to be accepted (the file on its
  // way included; refused and kept lines not).
  std::size_t waitingCount() const { return queued_lines_ + current_left_; }
  // Nothing being looked for, read or sent.
  bool idle() const;

  // Stops sending, waits for a read under way, and leaves in the file on its
  // way only what the server has not accepted.
  void Stop();

 signals:
  // Something for the message line: a file done, a refusal, a file that
  // cannot be read.
  void message(const QString& text);

 private:
  enum class Kind { kInflux, kSids };
  enum class LineFate { kSend, kKeep, kDrop };
  struct Line {
    std::size_t begin = 0, end = 0;  // in slice_, the line end included
    LineFate fate = LineFate::kSend;
  };

  UnsentResend(Kind kind, std::function<std::string()> folder, std::function<std::string()> in_use,
               QObject* parent);
  // Runs `work` on the background thread, then what it returns on this one.
  void InBackground(std::function<std::function<void()>()> work);
  void NextJob();

  void TakeFound(std::vector<FoundUnsentFile> found);
  void StartNextFile();
  void ReadSlice();
  void TakeSlice(std::string text, bool at_end, const std::string& error);
  void MakeSender();
  // Stops the sender and deletes it on the next turn of events: it may be
  // the one whose signal is being handled.
  void RetireSender();
  void Settle();
  // Walks lines up to the next one sent, keeping or dropping those between.
  bool PassToNextSent();
  void KeepLine(const Line& line);
  void SettleLine(const Line& line);
  void FinishFile();
  std::size_t SenderAccepted() const;
  std::size_t SenderRefused() const;
  std::size_t SenderWaiting() const;
  QString ServerName() const;
  QString LineWord() const;
  void Say(const QString& text);

  Kind kind_;
  InfluxSender::Options influx_options_;
  SidsSender::Options sids_options_;
  std::function<std::string()> folder_;
  std::function<std::string()> in_use_;
  std::string prefix_, suffix_;

  std::unique_ptr<InfluxSender> influx_;
  std::unique_ptr<SidsSender> sids_;
  std::vector<std::unique_ptr<QObject>> retired_;
  std::size_t accepted_seen_ = 0, refused_seen_ = 0;

  std::deque<FoundUnsentFile> queue_;
  std::set<std::string> known_;  // queued, on their way, or done in this run
  std::size_t queued_lines_ = 0;
  bool look_again_ = false;  // a look was asked for while one ran
  bool looking_ = false;
  bool server_away_ = false;

  // The file on its way.
  std::string path_;
  std::size_t current_left_ = 0;  // its lines not yet settled
  std::size_t accepted_ = 0;      // its lines accepted so far
  std::size_t dropped_ = 0;       // its blank lines passed over
  std::uint64_t slice_at_ = 0;    // where slice_ starts in the file
  std::uint64_t settled_to_ = 0;  // every line before this is accepted, kept or dropped
  std::string slice_;
  std::vector<Line> lines_;
  std::size_t next_line_ = 0;  // the first line of the slice not settled
  bool slice_at_end_ = false;
  bool reading_ = false;    // a slice is being read
  bool finishing_ = false;  // the file is being removed or rewritten
  // The file's byte ranges before settled_to_ that stay in it.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept_;

  // The background thread: one job at a time.
  std::thread thread_;
  std::deque<std::function<std::function<void()>()>> jobs_;
  bool job_running_ = false;
  bool stopped_ = false;
  // The file's removal or rewrite has run (set on the background thread).
  std::atomic<bool> finish_ran_{false};
  std::set<QString> said_;  // refusals said once
  QTimer* poll_ = nullptr;
};

}  // namespace quorvel
