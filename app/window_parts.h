// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder window's parts as the window has wired them, one reference each
// (MainWindow::parts()): callers, the tests above all, reach a part through
// this view rather than through the window. The parts' headers come with it.
#pragma once

#include <QString>
#include <QWidget>

#include "app/limit_watch.h"
#include "app/live_capture.h"
#include "app/live_influx.h"
#include "app/live_outputs.h"
#include "app/live_sids.h"
#include "app/opened_files.h"
#include "app/plot_commands.h"
#include "app/screenshot_button.h"
#include "app/window_alarms.h"
#include "app/window_menus.h"
#include "input/kiss_tcp_link.h"
#include "ui/channel_panel.h"
#include "ui/channel_selection.h"
#include "ui/history_chart.h"
#include "ui/link_box.h"
#include "ui/link_health.h"
#include "ui/message_line.h"
#include "ui/packet_bytes_window.h"
#include "ui/record_navigator.h"

namespace quorvel {

struct WindowParts {
  QWidget& client_area;  // ClientArea, which holds every control of the window
  ChannelPanel& panel;
  HistoryChart& chart;
  RecordNavigator& navigator;  // the counter and the scroll bar
  ChannelSelection& selection;
  KissTcpLink& link;                // Winsock1
  LinkBox& link_box;                // Check5, Shape2, Label2 and Timer1
  LinkHealth& link_health;          // the link health text beside the tabs
  LimitWatch& limits;               // inactive without a limits file
  WindowAlarms& alarms;             // the live alarms, their window and the desktop notices
  LiveOutputs& live;                // capture, InfluxDB and SatNOGS DB of the live link
  PlotCommands& plot;               // the Plot menu and its window
  PacketBytesWindow& packet_bytes;  // View > Packet Bytes; hidden until asked for
  WindowMenus& menus;               // the menu bar, Recent Files, the about dialog and the pass list
  MessageLine& message_line;        // Text4
  ScreenshotButton& screenshot;     // Command1 and the picture folder
  OpenedFiles& files;               // the files read, the file the exports are named after
  const QString& settings_folder;   // where conf.ini was read from; the program's folder without one
};

}  // namespace quorvel
