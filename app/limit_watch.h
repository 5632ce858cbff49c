// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's limits in the window: the limits file named by conf.ini (or
// limits.ini beside the program), the value boxes and the chart drawn against
// it, the "Limits" tab and the history behind it, and the message line's
// word when a channel newly goes red on the live link.
//
// Without a limits file nothing of this is visible: no tab, plain boxes.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/limit_history.h"
#include "decode/limits.h"
#include "decode/record_road.h"
#include "decode/session.h"

namespace quorvel {

class ChannelPanel;
class HistoryChart;
class LimitsTab;

inline constexpr const char* kDefaultLimitsFileName = "limits.ini";

// The limits as an output of the live road: every live record is noted as it
// comes (TakeRecord), and after each arrival the channels that newly went
// red are said (message).
class LimitWatch : public QObject, public RecordOutput {
  Q_OBJECT

 public:
  // The parts must outlive the watch.
  LimitWatch(ChannelPanel& panel, HistoryChart& chart, const TelemetrySession& session,
             QObject* parent = nullptr);

  // The limits file to use: `configured` (LIMITS_FILE as written, a
  // relative path taken from settings_folder, the folder conf.ini was read
  // from) when given, else limits.ini in the first of folders that holds one;
  // empty for none.
  static QString ChosenFile(const QStringList& folders, const QString& settings_folder,
                            const std::optional<std::string>& configured);

  // Reads and applies a limits file. Returns what the message line should
  // say: empty when it was read; the file and line of the first error when
  // it was not, and then no limits are used.
  QString Load(const QString& path);

  bool active() const { return table_.has_value(); }
  const LimitsTable* table() const { return table_ ? &*table_ : nullptr; }
  // The definition of the records watched, whose channels the limits name.
  const Definition& definition() const { return session_.definition(); }
  const LimitHistory& history() const { return history_; }
  // The channels of `record` out of limits, as AppendOutOfLimits listed them
  // when the watch noted it last; null for any other record. The alarms,
  // which come after the watch on the live road, take them from here
  // instead of comparing every value again.
  const std::vector<LimitViolation>* OutsideOf(const TelemetryRecord& record) const {
    return &record == last_noted_ ? &scratch_ : nullptr;
  }
  LimitsTab* tab() const { return tab_; }

  // A new file or link session: the history and the live excursions start afresh.
  void StartSession();
  // Notes the `added` newest records of the store in the history, oldest
  // first (records dropped before they could be noted still count in the
  // running numbers). For live records, returns what the message line should say of
  // channels that newly went red ("Battery #0 (V) RED_LOW 3.21 at 10:42:05",
  // several joined by "; ", in the order they went red; a channel that went
  // red more than once among these records is said once, with its newest
  // excursion; past three channels only how many more); empty otherwise.
  QString NoteNewest(std::size_t added, bool live);

  // The live road's records, one at a time, and the end of their arrival.
  void TakeRecord(const TelemetryRecord& record) override;
  void ArrivalDone(const ArrivalResult& arrival) override;

  // The store's record number of a history record (its running number), or
  // 0 when the store no longer holds it.
  std::size_t RecordOfSequence(std::uint64_t sequence) const;

 signals:
  // The operator clicked a line of the Limits tab: chart `channel`, and show
  // `record` when it is not 0.
  void channelChosen(ChannelIndex channel, std::size_t record);
  // What the message line should say of channels that newly went red on the
  // live link (see NoteNewest).
  void message(const QString& text);
  // A limits file was read, or refused: table() has changed.
  void limitsChanged();

 private:
  void ShowOnView();
  // Notes one record in the history and in the excursions; `live` records
  // are said once the arrival (or the records of NoteNewest) are noted.
  void Note(const TelemetryRecord& record, bool live);
  // Shows a changed history and returns the words for the channels that
  // went red since the last call.
  QString FinishNoting();

  ChannelPanel& panel_;
  HistoryChart& chart_;
  const TelemetrySession& session_;
  std::optional<LimitsTable> table_;
  LimitHistory history_;
  std::uint64_t noted_ = 0;  // records noted since StartSession
  // Per channel of the definition:
  std::vector<bool> in_red_;
  std::vector<bool> still_out_;  // of the record being noted
  std::vector<LimitViolation> scratch_;
  const TelemetryRecord* last_noted_ = nullptr;  // the record scratch_ is of
  bool history_changed_ = false;
  // The channels gone red since they were last said, in that order, with
  // their newest excursion's value and onboard time of day.
  std::vector<ChannelIndex> red_order_;
  std::vector<bool> went_red_;
  std::vector<LimitViolation> red_value_;
  std::vector<std::optional<UnixSeconds>> red_time_;
  LimitsTab* tab_ = nullptr;
};

}  // namespace quorvel
