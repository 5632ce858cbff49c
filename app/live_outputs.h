// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's live link feeds: the road of its arrivals (input/
// live_road.h) and the outputs the window plugs into it. Each arrival goes,
// raw, to the capture and the SatNOGS DB, then its records, one by one, to
// InfluxDB and the limits; after the arrival the message line hears of a full
// store and of channels gone red, and the display is refreshed once.
//
// With INFLUX_URL or SIDS_URL in conf.ini the points and frames the servers
// have not taken when the operator clears "TCP client" or closes the window
// are left in their unsent files, beside the captures. The unsent files found
// there are sent again: at start, and whenever a server that was away answers
// again (UnsentResend); the link health text counts their lines among the
// waiting ones.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "decode/record_road.h"
#include "decode/session.h"
#include "input/kiss_tcp_link.h"
#include "input/live_road.h"

namespace quorvel {

class LimitWatch;
class QueuedHttpSender;
class LinkBox;
class LinkHealth;
class LiveCapture;
class LiveInflux;
class LiveSender;
class LiveSids;
class UnsentResend;
struct LiveSidsSettings;

class LiveOutputs : public QObject, private RecordOutput {
  Q_OBJECT

 public:
  using Say = std::function<void(const QString& text)>;

  // Everything given must outlive the outputs. `refresh` redraws the
  // display after an arrival; `program_directory` is where unsent files go
  // when the capture folder cannot take them.
  LiveOutputs(KissTcpLink& link, TelemetrySession& session, LinkHealth& health, LimitWatch& limits,
              std::function<void()> refresh, Say say, const QString& program_directory,
              QObject* parent = nullptr);
  // The points and frames not taken yet are kept in their files, not lost.
  ~LiveOutputs() override;

  LiveRoad& road() { return road_; }
  LiveCapture& capture() const { return *capture_; }
  // Null until conf.ini asks for them.
  LiveInflux* influx() const { return influx_; }
  LiveSids* sids() const { return sids_; }
  // The folder the pass list opens with: the capture folder, or where
  // captures would go with capturing off.
  QString passFolder() const;

  // conf.ini's INFLUX_URL (with STATION) and SIDS_URL (with its station).
  void SendToInflux(const QString& url, const QString& station);
  void SendToSids(const LiveSidsSettings& settings);
  // Any server's output: a problem that keeps it from sending is said, else
  // it is plugged into the road and the unsent files found are sent again;
  // the link health text counts what waits for it, in the order of the calls.
  void SendTo(LiveSender* output);

  // Follows the operator's "TCP client": a new link session starts the
  // session afresh; clearing it ends the session.
  void FollowLinkBox(LinkBox& box);

  // A new link session, or a file replacing the records: the limits start
  // afresh and a full store is said again.
  void StartSession();
  // Records read from several files at once: a full store is said again.
  void ForgetFullStore() { drop_noted_ = false; }
  // "TCP client" cleared: what waits for the servers goes to the unsent files.
  void EndSession();

 private:
  void BlockDone(const IngestResult& result) override;
  void ArrivalDone(const ArrivalResult& arrival) override;
  void TakeRecord(const TelemetryRecord&) override {}
  // The folder of the unsent files, as the senders name it.
  std::string UnsentFolder() const;
  // Sends the unsent files found again, now and when `live`'s server is back.
  void Follow(QueuedHttpSender& live, UnsentResend& resend);

  // The refresh after the limits have had their say.
  class Refresh final : public RecordOutput {
   public:
    explicit Refresh(std::function<void()> refresh) : refresh_(std::move(refresh)) {}
    void TakeRecord(const TelemetryRecord&) override {}
    void ArrivalDone(const ArrivalResult&) override { refresh_(); }

   private:
    std::function<void()> refresh_;
  };

  TelemetrySession& session_;
  LinkHealth& health_;
  LimitWatch& limits_;
  Say say_;
  QString program_directory_;
  LiveRoad road_;
  Refresh refresh_;
  LiveCapture* capture_ = nullptr;
  LiveInflux* influx_ = nullptr;
  LiveSids* sids_ = nullptr;
  // The servers' outputs, and the sender of each one's unsent files (null
  // unless it sends).
  struct Server {
    LiveSender* output;
    UnsentResend* resend;
  };
  std::vector<Server> servers_;
  // The message line has said in this file or link session that the store
  // is full and older records make room.
  bool drop_noted_ = false;
};

}  // namespace quorvel
