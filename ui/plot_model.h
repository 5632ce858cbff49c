// SPDX-License-Identifier: GPL-3.0-or-later
// What the plot window shows, apart from the widgets: which channels (up to
// eight, in the operator's order), which value axis each shares (one per
// unit), the points taken from the store (time = the onboard clock as an
// instant), the rule that keeps the newest in view, and the CSV text of what
// is on view. Plain C++, so each rule is tested without a window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/telemetry.h"

namespace quorvel {

inline constexpr int kMaxPlotChannels = 8;

// The plotted channels, in the order they were added.
class PlotChannels {
 public:
  // Adds channel k at the end. False (nothing changes) when it is already
  // plotted, the plot is full or k is no channel.
  bool Add(ChannelIndex k);
  // False when k was not plotted.
  bool Remove(ChannelIndex k);
  bool Contains(ChannelIndex k) const;
  bool full() const { return static_cast<int>(channels_.size()) >= kMaxPlotChannels; }
  const std::vector<ChannelIndex>& list() const { return channels_; }

  // Channels that share a value axis: the same unit (channels without a unit
  // share one too), axes in the order their first channel was added.
  struct UnitGroup {
    std::string unit;
    std::vector<ChannelIndex> channels;
  };
  std::vector<UnitGroup> UnitGroups(const Definition& definition) const;

 private:
  std::vector<ChannelIndex> channels_;
};

// The points of the plotted channels: one per record whose onboard time is a
// representable date, ordered by that time (records of equal time in record
// order).
struct PlotSeries {
  std::vector<double> times;                // seconds since 1970-01-01 UTC
  std::vector<std::size_t> records;         // the record number of each point
  std::vector<std::vector<double>> values;  // [channel position][point]
  std::size_t left_out = 0;                 // records without a representable onboard time
  // The points are in record order too (the records came in time order, as
  // a live link delivers them): what UpdatePlotSeries needs.
  bool in_record_order = true;
};

PlotSeries BuildPlotSeries(const TelemetryStore& store, const std::vector<ChannelIndex>& channels);

// What a live arrival changed: the oldest `dropped` records left the store
// and the newest `appended` records came in. Updates `series` to what
// BuildPlotSeries would give for the store as it now is, touching only the
// points that left and came, and says how many points were removed from its
// front (the rest of the points moved to the front). Returns nothing, and
// leaves `series` as it was, when that is not possible: points not in record
// order, or a new point earlier than the newest one; then the series must be
// built again.
std::optional<std::size_t> UpdatePlotSeries(PlotSeries& series, const TelemetryStore& store,
                                            const std::vector<ChannelIndex>& channels, std::size_t dropped,
                                            std::size_t appended);

// The point nearest to time t (the earlier one on a tie); none without points.
std::optional<std::size_t> NearestPoint(const PlotSeries& series, double t);

// Live arrivals move the view only while it already shows the newest point:
// the view [lower, upper] follows when the newest time before the arrival
// lay inside it (or there was no point before).
bool FollowsNewest(double lower, double upper, std::optional<double> newest_before);
// The view moved so that `newest` stands at its right edge, its width kept.
struct TimeRange {
  double lower = 0;
  double upper = 0;
};
TimeRange FollowedView(double lower, double upper, double newest);

// "YYYY-MM-DDTHH:MM:SSZ" of an instant given in seconds since 1970 (whole seconds).
std::string IsoUtcText(double unix_seconds);

// The plotted channels over the view [lower, upper] as CSV: a header
// "onboard_utc;<channel name>;..." then one line per point inside the view,
// fields separated by ';', numbers in the general form with the decimal
// separator given, every line ending CR LF.
std::string PlotCsvText(const Definition& definition, const PlotSeries& series,
                        const std::vector<ChannelIndex>& channels, double lower, double upper,
                        char decimal_separator);

}  // namespace quorvel
