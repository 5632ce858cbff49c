// SPDX-License-Identifier: GPL-3.0-or-later
// The channel panel: one record at a time, every channel of the definition in
// use, each in a cell of an option button (the channel's caption, also the
// chooser of the charted channel), a read-only value box and a unit label.
// The cells fill the first tabs of the tab control SSTab1 (two for the
// QUORVEL-4 channels, as many as needed for another definition, see
// ui/channel_grid.h); the tab after them holds the statistics list List1. The
// onboard time stands in the window's top row, beside the receive-time box
// Text3; the QUORVEL-4 reserve field lies beyond the window's right edge.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/definition.h"
#include "decode/limits.h"
#include "decode/telemetry.h"
#include "ui/channel_grid.h"
#include "ui/panel_row.h"
#include "ui/twips.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QWidget;

namespace quorvel {

class StatisticsLineDelegate;

class ChannelPanel : public QObject {
  Q_OBJECT

 public:
  // Builds the controls inside host, the window's client area, a cell for
  // every channel of `definition`, the definition of the store's records. The
  // store is read by ShowRecord(n) and must outlive the panel.
  ChannelPanel(QWidget* host, const Twips& twips, const TelemetryStore& store,
               std::shared_ptr<const Definition> definition);

  const Definition& definition() const { return *definition_; }
  const std::shared_ptr<const Definition>& SharedDefinition() const { return definition_; }
  int channelCount() const { return definition_->channelCount(); }

  // Labels every cell with its channel's caption and unit (units may be empty).
  void InitChannelPanel();

  // Shows record n of the store (1..RecordCount). Any other number has no
  // record behind it: the value boxes and Text3 are then emptied, so the panel
  // never shows values that belong to no record.
  void ShowRecord(long n);
  // Writes one record into the value boxes, each channel in its display form,
  // and the first 19 characters of its receive time into Text3.
  void ShowRecord(const TelemetryRecord& record);
  // Empties the value boxes and Text3.
  void ClearRecord();

  // Brings the statistics list up to date with the session's lines: kept are
  // the lines the session still holds (the newest ones), added the number of
  // lines it has ever added (TelemetrySession::statistics_lines_added()). The
  // lines added since the last call are appended, in order, and the oldest
  // items are removed so that the list holds exactly the kept lines: a long
  // live run keeps the list, like the session, at its cap.
  void SyncStatistics(const std::vector<std::string>& kept, std::uint64_t added);

  // Limits to show the values against (nullptr: none, the boxes look plain).
  // The table must outlive the panel or be replaced first. The record on
  // view is not redrawn here.
  void SetLimits(const LimitsTable* limits) { limits_ = limits; }
  const LimitsTable* limits() const { return limits_; }
  // How channel k's value on view compares with its limits.
  LimitState limitState(ChannelIndex k) const { return states_.at(static_cast<std::size_t>(k)); }

  // Adds a tab after the others and returns its empty page.
  QWidget* AddTab(const QString& title);

  // The regional decimal separator used for two-decimal values (taken from
  // the system locale at construction).
  void SetDecimalSeparator(char separator) { decimal_separator_ = separator; }
  char decimalSeparator() const { return decimal_separator_; }

  QRadioButton* option(ChannelIndex k) const { return options_.at(static_cast<std::size_t>(k)); }
  QLineEdit* valueBox(ChannelIndex k) const { return values_.at(static_cast<std::size_t>(k)); }
  QLabel* unitLabel(ChannelIndex k) const { return units_.at(static_cast<std::size_t>(k)); }
  QLineEdit* rxTimeBox() const { return rx_time_; }
  QListWidget* statisticsList() const { return statistics_; }
  QWidget* tabControl() const { return tab_control_; }
  QTabBar* tabBar() const { return tab_bar_; }
  // The page of tab i (0 "Telemetry #1", 1 "Telemetry #2", ..., then
  // "Statistics" at telemetryTabCount()).
  QWidget* page(int i) const;
  int telemetryTabCount() const { return layout_.tabCount(); }
  QWidget* statisticsPage() const { return page(telemetryTabCount()); }

  // Caption of the charted channel's frame: the option's caption, then the
  // unit in parentheses when the unit label is not empty.
  QString FrameCaption(ChannelIndex k) const;

  // Channels 0 .. count-1 as the panel shows them: caption, value text of
  // the record on view (empty when none is) and unit, as the cells hold them.
  std::vector<PanelRow> ShownRows(int count) const;

 signals:
  // The operator clicked Option1(k). Ticks set by the program raise nothing.
  void channelClicked(ChannelIndex k);
  // A record was shown or the boxes were emptied (limitState() is up to date).
  void recordShown();
  // The same, with the record now on view (valid during the call only;
  // null when the boxes were emptied).
  void recordOnView(const quorvel::TelemetryRecord* record);

 protected:
  // Follows the tab control's size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTabs(QWidget* host, const Twips& twips);
  void LayOutTabs();
  void BuildCell(ChannelIndex k, QWidget* container, QPoint origin, const Twips& twips);
  void ShowLimitStates(const TelemetryRecord* record);

  const TelemetryStore& store_;
  std::shared_ptr<const Definition> definition_;
  PanelLayout layout_;
  char decimal_separator_ = '.';
  QWidget* tab_control_ = nullptr;
  QTabBar* tab_bar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLineEdit* rx_time_ = nullptr;
  QListWidget* statistics_ = nullptr;
  StatisticsLineDelegate* statistics_delegate_ = nullptr;
  QSize designed_area_;             // the tab control's size as placed
  QRect designed_list_;             // the statistics list's place then
  std::uint64_t listed_added_ = 0;  // the session's added count at the last sync
  // Per channel of the definition:
  std::vector<QRadioButton*> options_;
  std::vector<QLineEdit*> values_;
  std::vector<QLabel*> units_;
  // What every cell shows, written together with its widgets.
  std::vector<PanelRow> rows_;
  const LimitsTable* limits_ = nullptr;
  std::vector<LimitState> states_;        // all Within without limits
  std::vector<LimitState> fresh_states_;  // the states of the record coming on view
};

// The user's decimal separator (QLocale::system()); '.' where the locale's
// separator is not a single one-byte character.
char SystemDecimalSeparator();

}  // namespace quorvel
