// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_selection.h"

#include <QLineEdit>
#include <QRadioButton>

#include "ui/channel_panel.h"
#include "ui/history_chart.h"
#include "ui/ui_style.h"

namespace quorvel {

ChannelSelection::ChannelSelection(ChannelPanel& panel, HistoryChart& chart, QObject* parent)
    : QObject(parent), panel_(panel), chart_(chart) {
  // A click on a channel's option goes straight here, so the panel's clicks and calls from the
  // program take the same path.
  QObject::connect(&panel_, &ChannelPanel::channelClicked, this, &ChannelSelection::SelectChannel);
  // A check box click redraws whichever channel was last selected, since the signal carries no
  // channel.
  QObject::connect(&chart_, &HistoryChart::redrawRequested, this, &ChannelSelection::RedrawChart);
}

void ChannelSelection::SelectChannel(ChannelIndex index) {
  selected_ = index;
  chart_.SetCaption(panel_.FrameCaption(index));
  // Every other channel is whitened and unticked, so only the chosen option stays ticked.
  for (ChannelIndex k : panel_.definition().Channels()) {
    if (k == index) continue;
    SetBoxColour(panel_.valueBox(k), kBoxWhite);
    panel_.option(k)->setChecked(false);
  }
  SetBoxColour(panel_.valueBox(index), kChosenYellow);
  panel_.option(index)->setChecked(true);
  chart_.DrawChart(index);
  // Emitted after the chart is drawn, so listeners see the new chart.
  emit channelSelected(index);
}

void ChannelSelection::RedrawChart() { chart_.DrawChart(selected_); }

}  // namespace quorvel
