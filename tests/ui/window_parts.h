// SPDX-License-Identifier: GPL-3.0-or-later
// The window's parts as the window puts them together, on a host widget of
// the window's size over one store, for the tests and benchmarks of the parts.
// Without GoogleTest: a test fixture derives from testing::WidgetTest first
// (the application exists before any widget), then from one of these.
#pragma once

#include <QWidget>

#include "decode/session.h"
#include "decode/telemetry.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/twips.h"

namespace quorvel::testing {

// The channel panel alone, its cells not yet labelled.
struct PanelParts {
  PanelParts() {
    host_.resize(twips_.Size(11010, 10425));
    panel_ = new ChannelPanel(&host_, twips_, store_, SharedBuiltInDefinition());
  }

  Twips twips_{96};
  TelemetryStore store_;
  QWidget host_;
  ChannelPanel* panel_;  // owned by host_, as are the parts below
};

// The labelled panel, the chart and the choice of the charted channel.
struct ChartParts : PanelParts {
  ChartParts() {
    panel_->InitChannelPanel();
    chart_ = new HistoryChart(&host_, twips_, store_, BuiltInDefinition().onboardTimeChannel());
    selection_ = new ChannelSelection(*panel_, *chart_, &host_);
  }

  HistoryChart* chart_;
  ChannelSelection* selection_;
};

}  // namespace quorvel::testing
