// SPDX-License-Identifier: GPL-3.0-or-later
// Channel selection: the operator clicks a channel's option button and that
// channel becomes the charted one. Its value box turns light yellow, every
// other box white, the chart frame takes the channel's name and the chart is
// redrawn. Exactly one option button stays ticked across both tabs, the top
// row and the hidden cell.
#pragma once

#include <QObject>

#include "decode/telemetry.h"

namespace quorvel {

class ChannelPanel;
class HistoryChart;

class ChannelSelection : public QObject {
  Q_OBJECT

 public:
  // Listens to the panel's option clicks and the chart's check boxes.
  ChannelSelection(ChannelPanel& panel, HistoryChart& chart, QObject* parent = nullptr);

  // The charted channel; 0 until a channel is chosen.
  ChannelIndex SelectedChannel() const { return selected_; }

  // Makes channel index (0..109) the charted channel. Also ticks its option
  // button, so the ticks agree with the chart whoever calls; ticking from the
  // program raises no click. An index outside 0..109 changes nothing.
  void SelectChannel(ChannelIndex index);

  // DrawChart for the charted channel (the check boxes' click).
  void RedrawChart();

 signals:
  // Channel k became the charted one, whoever chose it.
  void channelSelected(quorvel::ChannelIndex k);

 private:
  ChannelPanel& panel_;
  HistoryChart& chart_;
  ChannelIndex selected_ = 0;
};

}  // namespace quorvel
