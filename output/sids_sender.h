// SPDX-License-Identifier: GPL-3.0-or-later
// Shares received frames with the SatNOGS database (SiDS): one form-encoded
// HTTP POST per frame, for the command line and the window alike, without
// ever blocking the caller's event loop.
//
//   noradID=<N>&source=<CALL>&timestamp=<YYYY-MM-DDTHH:MM:SS.mmmZ>&frame=<HEX>
//     &locator=longLat&longitude=<ddd.dddddd><E|W>&latitude=<dd.dddddd><N|S>
//
// Frames wait in order as the lines of a frame list ("ISO time|HEX"), in a
// SpillQueue: a few megabytes in memory, past that in
// quorvel-sids-unsent-YYYYMMDD-HHMMSS.txt in the owner's folder. One request
// is on its way at a time (over a kept-alive connection), so the server
// receives them in the order they were received here.
//
//   2xx                                accepted (once its status line is in,
//                                      whatever the body does): the frame
//                                      leaves the queue
//   5xx, 429, time-out, no connection  the frame stays at the front; sent again
//                                      after 1 s, 2 s, 4 s ... up to 30 s
//                                      (time-out: 30 s without a byte, or 60 s
//                                      in all; see HttpExchange)
//   any other answer                   refused: said once per status (refused()),
//                                      the frame is set aside for the unsent
//                                      file and the next one is sent
//
// Whoever owns the sender decides when to stop and calls SaveUnsent(), which
// leaves every frame not accepted (refused ones first, then those still
// waiting, each in receive order) in one unsent file, a frame list that
// `decode` and `submit` read back. The queue, the retries and the unsent file
// are every sender's (QueuedHttpSender); a frame is a batch of one line.
#pragma once

#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "decode/telemetry.h"
#include "input/frame.h"
#include "input/frame_list_line.h"
#include "output/queued_http_sender.h"
#include "output/spill_queue.h"

namespace quorvel {

// Who received the frames and where: sent with every frame.
struct SidsStation {
  std::uint64_t norad_id = 0;
  std::string callsign;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

// Checks the settings as an operator writes them (conf.ini, the command
// line); nothing when they are sound, else why not, naming the setting by
// `names` (e.g. {"--norad", "--callsign", "--latitude", "--longitude"}).
struct SidsSettingNames {
  std::string norad, callsign, latitude, longitude;
};
std::optional<std::string> ParseSidsStation(const std::string& norad, const std::string& callsign,
                                            const std::string& latitude, const std::string& longitude,
                                            const SidsSettingNames& names, SidsStation& station);
// Whether `url` can take the requests: http:// or https:// with a host.
bool SidsUrlIsUsable(const QUrl& url);

// A value percent-encoded as HTML forms encode it: letters, digits and
// "*-._" stay, a blank becomes "+", every other byte %XX.
std::string FormEncode(std::string_view value);
// The body of the request for one frame-list line ("ISO time|HEX").
std::string SidsRequestBody(const SidsStation& station, std::string_view iso_time, std::string_view hex);

class SidsSender : public QueuedHttpSender {
  Q_OBJECT

 public:
  static constexpr int kFirstPauseMillis = 1000;
  static constexpr int kLongestPauseMillis = 30000;
  static constexpr int kTimeoutMillis = 30000;
  static constexpr int kTotalMillis = 60000;

  struct Options {
    QUrl url;
    SidsStation station;
    // The memory waiting frames may take; past it they wait in the unsent
    // file, in the folder asked when the file is made (empty: the working folder).
    std::size_t memory_limit = SpillQueue::kMemoryLimit;
    std::function<std::string()> unsent_folder;
    // SaveUnsent() leaves the unsent file's last flush to the disk to a
    // thread of its own and returns at once (the window); its failure comes
    // later, by unsentFileFailed(). Otherwise it waits for the flush.
    bool flush_in_background = false;
    int first_pause_millis = kFirstPauseMillis;
    int longest_pause_millis = kLongestPauseMillis;
    // A request fails after timeout_millis without a byte moving, and after
    // total_millis in all.
    int timeout_millis = kTimeoutMillis;
    int total_millis = kTotalMillis;
  };

  explicit SidsSender(Options options, QObject* parent = nullptr);
  ~SidsSender() override;

  // Queues one received frame: its data bytes as received (KISS escapes
  // undone, command byte removed) and its receive time.
  void Add(UnixMillis received_at, ByteView data);
  // Queues every data frame of a live arrival (command 0, short ones
  // included), with the receive time its capture gives it.
  void Add(const RawArrival& arrival);
  // Queues one line of a frame list as it is ("ISO time|HEX").
  void AddLine(std::string_view line);

  // Frames the server refused, set aside for the unsent file.
  std::size_t refusedCount() const { return refused_.size(); }

  struct Saved {
    std::string path;        // the unsent file, empty when every frame was accepted
    std::size_t frames = 0;  // frames in it
    std::size_t lost = 0;    // frames that could not be written (error says why)
    std::string error;
  };
  // Stops sending and leaves every frame not accepted in the unsent file; the
  // sender starts afresh afterwards.
  Saved SaveUnsent();

 private:
  HttpRequest Post(std::string& lines) override;
  bool IsRefusal(int status) const override;
  void Refuse(int status, const QByteArray& answer, std::size_t lines) override;
  SpillQueue::Saved SaveLines() override;
  void ForgetRefusals() override { told_statuses_.clear(); }
  // Appends the waiting frames to the refused ones, in order, whole chunks at a time.
  void MoveWaitingAfterRefused(SpillQueue::Saved& saved);

  Options options_;
  SpillQueue refused_;
  std::string line_;   // the frame on its way, as its frame-list line
  std::string lines_;  // an arrival's lines while they are made
  std::set<int> told_statuses_;
};

}  // namespace quorvel
