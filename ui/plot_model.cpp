// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plot_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "decode/csv_format.h"
#include "decode/definition.h"
#include "decode/time_services.h"
#include "decode/value_text.h"

namespace quorvel {

bool PlotChannels::Add(ChannelIndex k) {
  // The check for an existing entry keeps each channel at most once in channels_.
  if (full() || Contains(k)) return false;
  channels_.push_back(k);
  return true;
}

bool PlotChannels::Remove(ChannelIndex k) {
  // Add admits no duplicates, so erasing the first match removes the channel completely.
  const auto it = std::find(channels_.begin(), channels_.end(), k);
  if (it == channels_.end()) return false;
  channels_.erase(it);
  return true;
}

bool PlotChannels::Contains(ChannelIndex k) const {
  // A linear search, over at most kMaxPlotChannels entries.
  return std::find(channels_.begin(), channels_.end(), k) != channels_.end();
}

// Groups are built in the order of first appearance: channels A (V), B (A) and C (V) give [V: A,
// C] and [A: B]; channels with an empty unit compare equal and share one group.
std::vector<PlotChannels::UnitGroup> PlotChannels::UnitGroups(const Definition& definition) const {
  std::vector<UnitGroup> groups;
  for (ChannelIndex k : channels_) {
    const std::string& unit = definition.channel(k).unit;
    auto it =
        std::find_if(groups.begin(), groups.end(), [&unit](const UnitGroup& g) { return g.unit == unit; });
    if (it == groups.end()) {
      groups.push_back(UnitGroup{unit, {}});
      // it is set again after push_back, since growing the vector can invalidate the iterator
      // find_if returned.
      it = groups.end() - 1;
    }
    it->channels.push_back(k);
  }
  return groups;
}

namespace {

// A record's place on the time axis: its onboard time in seconds since 1970,
// as the axis counts (like Qt's date-time ticker); none where the onboard
// time is no date.
std::optional<double> PlotTime(const TelemetryRecord& record) {
  if (!record.obc_time) return std::nullopt;
  // The time point's raw tick count becomes the axis coordinate.
  return static_cast<double>(record.obc_time->time_since_epoch().count());
}

// Record `r` of the store as the series' next point, at time t.
void AppendPoint(PlotSeries& series, const TelemetryStore& store, const std::vector<ChannelIndex>& channels,
                 std::size_t r, double t) {
  // series.values must already hold one vector per entry of channels; each gets this record's
  // value for its channel.
  series.times.push_back(t);
  series.records.push_back(r);
  const TelemetryRecord& record = store.record(r);
  for (std::size_t c = 0; c < channels.size(); ++c)
    series.values[c].push_back(record.values[static_cast<std::size_t>(channels[c])]);
}

}  // namespace

PlotSeries BuildPlotSeries(const TelemetryStore& store, const std::vector<ChannelIndex>& channels) {
  PlotSeries series;
  const std::size_t n = store.RecordCount();
  std::vector<std::size_t> order;
  std::vector<double> times;
  order.reserve(n);
  times.reserve(n);
  // Record numbers run from 1 to RecordCount; records without a time count only in left_out.
  for (std::size_t r = 1; r <= n; ++r) {
    const std::optional<double> t = PlotTime(store.record(r));
    if (!t) {
      ++series.left_out;
      continue;
    }
    order.push_back(r);
    times.push_back(*t);
  }
  // Records normally arrive in time order: sort only when they did not.
  std::vector<std::size_t> index(order.size());
  std::iota(index.begin(), index.end(), std::size_t{0});
  if (!std::is_sorted(times.begin(), times.end())) {
    series.in_record_order = false;
    // index is a permutation over the collected records; the stable sort keeps equal times in
    // record order, so times [5, 3, 3] give [1, 2, 0], and in_record_order turns false, which
    // makes UpdatePlotSeries refuse from then on.
    std::stable_sort(index.begin(), index.end(),
                     [&times](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  }
  series.times.reserve(index.size());
  series.records.reserve(index.size());
  // One empty vector per channel position, as AppendPoint expects.
  series.values.assign(channels.size(), {});
  for (auto& v : series.values) v.reserve(index.size());
  for (std::size_t i : index) AppendPoint(series, store, channels, order[i], times[i]);
  return series;
}

std::optional<std::size_t> UpdatePlotSeries(PlotSeries& series, const TelemetryStore& store,
                                            const std::vector<ChannelIndex>& channels, std::size_t dropped,
                                            std::size_t appended) {
  const std::size_t count = store.RecordCount();
  // Nothing in the series has changed yet at any of these early returns, so it stays as it was.
  if (!series.in_record_order || series.values.size() != channels.size() || appended > count)
    return std::nullopt;
  // The new records must follow the newest point in time; then they simply
  // go at the end.
  double newest = series.times.empty() ? -std::numeric_limits<double>::infinity() : series.times.back();
  std::vector<std::size_t> added;
  std::vector<double> added_times;
  std::size_t added_left_out = 0;
  // The newest `appended` records are the last numbers of the store: count 10 and appended 3 give
  // records 8, 9 and 10.
  for (std::size_t r = count - appended + 1; r <= count; ++r) {
    const std::optional<double> t = PlotTime(store.record(r));
    if (!t) {
      ++added_left_out;
      continue;
    }
    // A new point before the newest one would break the ordering, so the caller must build again;
    // the series is still untouched.
    if (*t < newest) return std::nullopt;
    newest = *t;
    added.push_back(r);
    added_times.push_back(*t);
  }
  // Records 1..dropped (numbered as before the arrival) left: in record
  // order, their points are the first ones.
  const auto kept_from = static_cast<std::size_t>(
      std::upper_bound(series.records.begin(), series.records.end(), dropped) - series.records.begin());
  // The dropped records that had no point: in that example records 1 and 4, which counted in
  // left_out.
  const std::size_t left_without_point = dropped - kept_from;
  if (left_without_point > series.left_out) return std::nullopt;  // not the store these points came from
  const auto cut = [kept_from](auto& v) {
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept_from));
  };
  cut(series.times);
  cut(series.records);
  for (auto& v : series.values) cut(v);
  // The remaining records are renumbered as the store now numbers them (record 5 becomes 1 after 4
  // drop); the added numbers r came from the new count and need no shift.
  for (std::size_t& r : series.records) r -= dropped;
  // The check against left_out above keeps this subtraction from wrapping.
  series.left_out = series.left_out - left_without_point + added_left_out;
  for (std::size_t i = 0; i < added.size(); ++i)
    AppendPoint(series, store, channels, added[i], added_times[i]);
  return kept_from;
}

std::optional<std::size_t> NearestPoint(const PlotSeries& series, double t) {
  const auto& times = series.times;
  if (times.empty()) return std::nullopt;
  // lower_bound gives the first time not before t; times before all points give point 0 and times
  // after them the last point.
  const auto it = std::lower_bound(times.begin(), times.end(), t);
  if (it == times.begin()) return 0;
  if (it == times.end()) return times.size() - 1;
  const std::size_t after = static_cast<std::size_t>(it - times.begin());
  // The first point of a run of equal times is the one kept on a tie.
  std::size_t before = after - 1;
  while (before > 0 && times[before - 1] == times[before]) --before;
  // Ties go to the earlier point: times [10, 20, 20, 30] and t = 25 reach before = 1, and 5 <= 5
  // picks it.
  return (t - times[before] <= times[after] - t) ? before : after;
}

bool FollowsNewest(double lower, double upper, std::optional<double> newest_before) {
  if (!newest_before) return true;
  return *newest_before >= lower && *newest_before <= upper;
}

TimeRange FollowedView(double lower, double upper, double newest) {
  // A view [100, 200] with newest 250 becomes [150, 250]; with newest at or below 200 it stays as
  // it is.
  if (newest <= upper) return {lower, upper};
  const double width = upper - lower;
  return {newest - width, newest};
}

std::string IsoUtcText(double unix_seconds) {
  const auto epoch = static_cast<double>(kOnboardEpoch.time_since_epoch().count());
  // The time is cut to whole seconds (12.7 becomes 12), taken relative to kOnboardEpoch's count
  // and turned back into an instant for the text.
  return OnboardTimeText(ObcSecondsToInstant(std::floor(unix_seconds) - epoch), TimeForm::kIsoSeconds);
}

std::string PlotCsvText(const Definition& definition, const PlotSeries& series,
                        const std::vector<ChannelIndex>& channels, double lower, double upper,
                        char decimal_separator) {
  std::string out = "onboard_utc";
  for (ChannelIndex k : channels) {
    out += kCsvSeparator;
    out += definition.ChannelName(k);
  }
  out += kCsvLineEnd;
  // The lower_bound and the stop at the first time past `upper` rely on series.times ascending, as
  // BuildPlotSeries orders it.
  const auto first = std::lower_bound(series.times.begin(), series.times.end(), lower);
  for (auto it = first; it != series.times.end() && *it <= upper; ++it) {
    const std::size_t i = static_cast<std::size_t>(it - series.times.begin());
    out += IsoUtcText(*it);
    // The bound on series.values keeps a series built for fewer channels from being indexed past
    // its end.
    for (std::size_t c = 0; c < channels.size() && c < series.values.size(); ++c) {
      out += kCsvSeparator;
      AppendGeneralNumber(out, series.values[c][i], decimal_separator);
    }
    out += kCsvLineEnd;
  }
  return out;
}

}  // namespace quorvel
