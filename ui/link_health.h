// SPDX-License-Identifier: GPL-3.0-or-later
// The link health text: grey text in the free space right of the tabs, which
// says whether data is still coming while "TCP client" is ticked, updated
// each second. One text at a time, in this order:
//
//   "reconnecting in N s"   the link waits to connect again
//   "link down"             the link failed and does not connect again
//   "no block yet"          connected, nothing received since the box was ticked
//   "last block N s ago"    N whole seconds since the last block
//
// After a failure the first two name its reason, the link's own words for
// it: "reconnecting in 3 s: Connection refused", "link down: Connection
// refused".
// and nothing while the box is cleared. Once frames of the current connection
// are known lost (told from the master-channel frame count of the blocks, as
// the pass list tells them, decode/frame_loss.h), " · N transfer frames lost"
// follows. Then, for every server the live link's outputs send to and where
// something waits to be sent, in the order the outputs were added,
// " · NAME: N waiting" (" · InfluxDB: 12 waiting"). Last, while alarms wait
// to be acknowledged, " · N alarms" (" · 1 alarm"), also after the box is
// cleared; a click on that part asks for the Alarms window (alarmsClicked).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "decode/frame_loss.h"

class QLabel;
class QTabBar;
class QTimer;
class QWidget;

namespace quorvel {

class KissTcpLink;

// What waits to be sent to one server ("InfluxDB"), at one moment.
struct OutputWaiting {
  QString name;
  std::size_t count = 0;
};

// What the text is made from, at one moment.
struct LinkHealthFacts {
  bool on = false;                            // the box is ticked
  std::optional<int> reconnect_seconds_left;  // waiting to connect again
  bool connected = false;
  std::optional<long long> seconds_since_last_block;  // none since the box was ticked
  std::uint64_t frames_lost = 0;                      // on the current connection
  std::vector<OutputWaiting> waiting;                 // of each server, in order
  QString failure;         // why the link failed, while it stays failed (none after a peer's close)
  std::size_t alarms = 0;  // not acknowledged yet
};

// The alarm part of the text ("3 alarms"); empty for none.
QString AlarmCountText(std::size_t alarms);

QString LinkHealthText(const LinkHealthFacts& facts);

class LinkHealth : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRefreshIntervalMs = 1000;

  // The label is placed in `tab_control` right of the last tab of `tabs`.
  // link must outlive this.
  LinkHealth(QWidget* tab_control, QTabBar* tabs, KissTcpLink& link);

  QLabel* label() const { return label_; }
  // One more server the live link's outputs send to, named `name` in the
  // text; `waiting` counts what still waits for it.
  void AddWaiting(const QString& name, std::function<std::size_t()> waiting) {
    waiting_.push_back({name, std::move(waiting)});
  }
  // The master-channel frame counts of a block the window summarised, in
  // the order the blocks arrived.
  void NoteFrameCounts(const MasterChannelCounts& counts) { loss_.Note(counts); }
  std::uint64_t framesLost() const { return loss_.frames_lost(); }
  // How many alarms wait to be acknowledged; the text follows at once.
  void SetAlarmCount(std::size_t alarms);
  std::size_t alarmCount() const { return alarms_; }

 signals:
  // The operator clicked the alarm part of the text.
  void alarmsClicked();

 public slots:
  // The operator ticked (a new session: nothing received yet) or cleared the box.
  void SetOn(bool on);
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Right of the last tab: a tab added later (the Limits tab) moves the text.
  void Place();

  KissTcpLink& link_;
  QTabBar* tabs_;
  struct Waiting {
    QString name;
    std::function<std::size_t()> count;
  };
  std::vector<Waiting> waiting_;
  QLabel* label_ = nullptr;
  QTimer* timer_ = nullptr;
  bool on_ = false;
  bool got_block_ = false;
  QElapsedTimer since_block_;
  FrameLoss loss_;  // of the current connection
  std::size_t alarms_ = 0;
};

}  // namespace quorvel
