// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/limit_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "app/program_folders.h"
#include "decode/time_services.h"
#include "decode/value_text.h"
#include "ui/channel_panel.h"
#include "ui/history_chart.h"
#include "ui/limits_tab.h"

namespace quorvel {

namespace {

// A string_view need not end in a null byte, so its length is passed explicitly.
QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

LimitWatch::LimitWatch(ChannelPanel& panel, HistoryChart& chart, const TelemetrySession& session,
                       QObject* parent)
    : QObject(parent), panel_(panel), chart_(chart), session_(session) {
  // Each per-channel vector is indexed by a ChannelIndex cast to size_t, one slot per channel of
  // the panel's definition.
  const auto count = static_cast<std::size_t>(panel_.definition().channelCount());
  in_red_.assign(count, false);
  still_out_.assign(count, false);
  went_red_.assign(count, false);
  red_value_.assign(count, LimitViolation{ChannelIndex(), LimitState::kWithin, 0});
  red_time_.assign(count, std::nullopt);
}

QString LimitWatch::ChosenFile(const QStringList& folders, const QString& settings_folder,
                               const std::optional<std::string>& configured) {
  // A configured file wins whether or not it exists; the search for limits.ini happens only when
  // none is given.
  if (configured) return PathFromSettings(settings_folder, *configured);
  return FindSettingsFile(folders, QLatin1String(kDefaultLimitsFileName));
}

QString LimitWatch::Load(const QString& path) {
  LimitsParseResult parsed =
      ParseLimitsFile(QFile::encodeName(path).toStdString(), session_.definition().channelCount());
  // On failure any earlier table is dropped and the panel and chart draw without limits; a tab
  // made by an earlier load remains.
  if (!parsed.ok()) {
    table_.reset();
    panel_.SetLimits(nullptr);
    chart_.SetLimits(nullptr);
    emit limitsChanged();
    return QStringLiteral("limits not used: ") + QString::fromStdString(parsed.error);
  }
  table_ = std::move(*parsed.table);
  // The panel and chart keep a pointer into table_; a later successful load assigns into the same
  // optional, so the address stays the same.
  panel_.SetLimits(&*table_);
  chart_.SetLimits(&*table_);
  // The tab and its connections are made only on the first successful load; later loads reuse
  // them.
  if (tab_ == nullptr) {
    tab_ = new LimitsTab(panel_.AddTab(QStringLiteral("Limits")), panel_.definition());
    connect(tab_, &LimitsTab::channelChosen, this, [this](ChannelIndex channel, quint64 sequence) {
      // A sequence of 0 means no record; any other is mapped to a store record number, which is 0
      // once the store has dropped it.
      emit channelChosen(channel, sequence == 0 ? 0 : RecordOfSequence(sequence));
    });
    connect(&panel_, &ChannelPanel::recordShown, this, &LimitWatch::ShowOnView);
  }
  StartSession();
  emit limitsChanged();
  return QString();
}

void LimitWatch::StartSession() {
  last_noted_ = nullptr;
  history_.Reset();
  noted_ = 0;
  std::fill(in_red_.begin(), in_red_.end(), false);
  if (tab_) tab_->ShowHistory(history_, panel_.decimalSeparator());
}

QString LimitWatch::NoteNewest(std::size_t added, bool live) {
  if (!table_ || added == 0) return QString();
  const TelemetryStore& store = session_.store();
  const std::size_t count = store.RecordCount();
  // When more were added than the store holds, the dropped ones still advance noted_: with added
  // 120 and count 100, noted_ grows by 20 before records 1..100 are noted.
  if (added > count) noted_ += added - count;
  // With count 100 and added 5, first is 96, so records 96..100 are noted.
  const std::size_t first = added >= count ? 1 : count - added + 1;
  for (std::size_t n = first; n <= count; ++n) Note(store.record(n), live);
  return FinishNoting();
}

void LimitWatch::TakeRecord(const TelemetryRecord& record) {
  if (table_) Note(record, true);
}

void LimitWatch::ArrivalDone(const ArrivalResult&) {
  if (!table_) return;
  const QString said = FinishNoting();
  if (!said.isEmpty()) emit message(said);
}

void LimitWatch::Note(const TelemetryRecord& record, bool live) {
  // Counted first, so the first record after StartSession gets sequence 1 in the history.
  ++noted_;
  scratch_.clear();
  AppendOutOfLimits(record.values, *table_, scratch_);
  // OutsideOf matches by address, so scratch_ answers only for this very record object.
  last_noted_ = &record;
  if (!scratch_.empty()) {
    history_.Note(scratch_, *table_, noted_, record.obc_time);
    history_changed_ = true;
  }
  // A red excursion lasts until the value is back within its limits; the
  // channels still out of limits are exactly those in scratch_.
  std::vector<bool>& still_out = still_out_;
  std::fill(still_out.begin(), still_out.end(), false);
  for (const LimitViolation& v : scratch_) {
    const auto k = static_cast<std::size_t>(v.channel);
    still_out[k] = true;
    // Only a red state starts an excursion, and a channel already in red is not counted again
    // until it comes back within its limits.
    if (!IsRed(v.state) || in_red_[k]) continue;
    in_red_[k] = true;
    // Records that are not live still mark in_red_, so a live record that follows does not report
    // an excursion already under way.
    if (!live) continue;
    // The channels that went red, in the order they did; for each, its
    // newest excursion, worded once the arrival has been noted.
    if (!went_red_[k]) red_order_.push_back(v.channel);
    went_red_[k] = true;
    red_value_[k] = v;
    red_time_[k] = record.obc_time;
  }
  for (const LimitsTable::Entry& e : table_->entries()) {
    const auto k = static_cast<std::size_t>(e.channel);
    // A channel absent from scratch_ ends its excursion, so its next red reading counts as new.
    if (!still_out[k]) in_red_[k] = false;
  }
}

QString LimitWatch::FinishNoting() {
  // The tab is redrawn only when a record added something to the history since the last call.
  if (history_changed_ && tab_) tab_->ShowHistory(history_, panel_.decimalSeparator());
  history_changed_ = false;
  // Channels in the order they went red; a few at most, then how many more.
  constexpr std::size_t kMostSaid = 3;
  QString said;
  for (std::size_t i = 0; i < red_order_.size() && i < kMostSaid; ++i) {
    // "Battery #0 (V) RED_LOW 3.21 at 10:42:05"
    const auto k = static_cast<std::size_t>(red_order_[i]);
    const LimitViolation& v = red_value_[k];
    if (!said.isEmpty()) said += QStringLiteral("; ");
    const Definition& definition = panel_.definition();
    said += Utf8(definition.ChannelName(v.channel)) + QLatin1Char(' ') + Utf8(LimitStateName(v.state)) +
            QLatin1Char(' ') + Utf8(definition.DisplayText(v.channel, v.value, panel_.decimalSeparator())) +
            QStringLiteral(" at ") + Utf8(OnboardTimeText(red_time_[k], TimeForm::kTimeOfDay));
  }
  if (red_order_.size() > kMostSaid) {
    // With five channels, three are worded and then "; 2 more channels went red" follows.
    said += QStringLiteral("; %1 more channels went red").arg(red_order_.size() - kMostSaid);
  }
  // Only the channels listed in red_order_ can have went_red_ set, so clearing those leaves every
  // flag false for the next round.
  for (const ChannelIndex channel : red_order_) went_red_[static_cast<std::size_t>(channel)] = false;
  red_order_.clear();
  return said;
}

std::size_t LimitWatch::RecordOfSequence(std::uint64_t sequence) const {
  // The newest record of the store is the last one noted; older ones count
  // back from it.
  const std::size_t count = session_.RecordCount();
  // With noted_ 50 and count 10, sequence 45 gives back 5 and record 5, while sequence 40 gives
  // back 10 and returns 0.
  if (sequence == 0 || sequence > noted_) return 0;
  const std::uint64_t back = noted_ - sequence;
  if (back >= count) return 0;
  return count - static_cast<std::size_t>(back);
}

void LimitWatch::ShowOnView() {
  if (!tab_ || !table_) return;
  std::vector<LimitsTab::OnView> rows;
  for (const LimitsTable::Entry& e : table_->entries()) {
    // The rows come from the panel's current limit states and value box texts, and only channels
    // that are outside their limits are kept.
    const LimitState state = panel_.limitState(e.channel);
    if (state == LimitState::kWithin) continue;
    rows.push_back({e.channel, state, panel_.valueBox(e.channel)->text()});
  }
  tab_->ShowOnView(rows);
}

}  // namespace quorvel
