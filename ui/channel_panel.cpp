// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_panel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolTip>
#include <algorithm>

#include "ui/channel_grid.h"
#include "ui/ui_style.h"
#include "ui/value_box.h"

namespace quorvel {

namespace {

// Exactly one channel is chosen across both tabs, the top row and the hidden
// cell, so the buttons cannot rely on Qt's per-parent exclusivity: the
// selection clears the other ticks itself. A click on a ticked option keeps
// its tick (a radio button, not a toggle).
class ChannelOption final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {
    if (!isChecked()) setChecked(true);
  }
};

QString IndexedName(const char* control, ChannelIndex k) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(control)).arg(k.number());
}

// Statistics lines hold six raw header bytes; control characters among them
// would break the columns, so they are shown as '.'.
QString StatisticsText(const std::string& line) {
  QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) c = QLatin1Char('.');
  }
  return text;
}

constexpr TwipsRect kTabControl{120, 480, 10815, 4935};
constexpr TwipsRect kStatisticsList{120, 360, 10575, 4350};
constexpr TwipsRect kRxTimeBox{4800, 120, 2055, 285};

}  // namespace

// The statistics lines are drawn whole: every line is as wide as the widest
// one listed (the list lays its lines out by one line's size, for speed, and
// would otherwise cut them all to the width of whichever line it measured),
// so the list scrolls sideways to the end of any line. Pointing at a line
// shows it whole as its tooltip.
class StatisticsLineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Widens the lines to at least `width` pixels; false when they already were.
  bool Widen(int width) {
    if (width <= widest_) return false;
    widest_ = width;
    return true;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::max(size.width(), widest_ + kTextPadding));
    return size;
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString line = index.data(Qt::DisplayRole).toString();
    if (line.trimmed().isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(event->globalPos(), line, view->viewport(), view->visualRect(index));
    }
    return true;
  }

 private:
  // The item's own margins around its text.
  static constexpr int kTextPadding = 8;
  int widest_ = 0;
};

char SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return static_cast<char>(point.at(0).unicode());
  return '.';
}

ChannelPanel::ChannelPanel(QWidget* host, const Twips& twips, const TelemetryStore& store,
                           std::shared_ptr<const Definition> definition)
    : QObject(host),
      store_(store),
      definition_(std::move(definition)),
      layout_(*definition_),
      decimal_separator_(SystemDecimalSeparator()) {
  const auto count = static_cast<std::size_t>(definition_->channelCount());
  options_.resize(count);
  values_.resize(count);
  units_.resize(count);
  rows_.resize(count);
  states_.assign(count, LimitState::kWithin);
  fresh_states_.assign(count, LimitState::kWithin);
  BuildTabs(host, twips);

  // Receive time of the shown record, in the top row.
  rx_time_ = new QLineEdit(host);
  rx_time_->setObjectName(QStringLiteral("Text3"));
  rx_time_->setReadOnly(true);
  rx_time_->setFont(DialogFont(8.25, true));
  SetTextColour(rx_time_, QColor(0, 0, 255));
  rx_time_->setGeometry(twips.Rect(kRxTimeBox));

  for (ChannelIndex k : definition_->Channels()) {
    const CellPlace place = layout_.Place(k);
    switch (place.area) {
      case CellArea::kTab:
        BuildCell(k, page(place.tab), page(place.tab)->mapTo(tab_control_, QPoint(0, 0)), twips);
        break;
      case CellArea::kTopRow:
      case CellArea::kHidden:
        BuildCell(k, host, QPoint(0, 0), twips);
        break;
    }
  }
}

void ChannelPanel::BuildTabs(QWidget* host, const Twips& twips) {
  // A tab strip over a stack of three pages. The pages are placed here rather
  // than by a QTabWidget layout so that the cells' twips positions, measured
  // from the tab control's corner, map to fixed page coordinates at once.
  tab_control_ = new QWidget(host);
  tab_control_->setObjectName(QStringLiteral("SSTab1"));
  const QRect area = twips.Rect(kTabControl);
  tab_control_->setGeometry(area);

  tab_bar_ = new QTabBar(tab_control_);
  tab_bar_->setFont(DialogFont());
  tab_bar_->setDrawBase(false);
  tab_bar_->setExpanding(false);
  const int telemetry_tabs = layout_.tabCount();
  for (int i = 1; i <= telemetry_tabs; ++i) tab_bar_->addTab(QStringLiteral("Telemetry #%1").arg(i));
  tab_bar_->addTab(QStringLiteral("Statistics"));
  const int bar_height = tab_bar_->sizeHint().height();
  tab_bar_->setGeometry(0, 0, area.width(), bar_height);

  pages_ = new QStackedWidget(tab_control_);
  pages_->setFrameShape(QFrame::StyledPanel);
  pages_->setGeometry(0, bar_height, area.width(), area.height() - bar_height);
  const QRect inner = pages_->contentsRect();
  for (int i = 0; i <= telemetry_tabs; ++i) {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("SSTab1Page%1").arg(i + 1));
    pages_->addWidget(p);
    p->setGeometry(inner);  // the stack's layout gives the same rectangle later
  }
  QObject::connect(tab_bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  tab_bar_->setCurrentIndex(0);
  pages_->setCurrentIndex(0);

  QWidget* statistics_page = page(telemetry_tabs);
  statistics_ = new QListWidget(statistics_page);
  statistics_->setObjectName(QStringLiteral("List1"));
  statistics_->setFont(FixedFont());
  statistics_->setUniformItemSizes(true);
  statistics_->setSelectionMode(QAbstractItemView::SingleSelection);
  QRect list = twips.Rect(kStatisticsList).translated(-statistics_page->mapTo(tab_control_, QPoint(0, 0)));
  list.setTop(std::max(0, list.top()));
  list.setBottom(std::min(inner.height() - 1, list.bottom()));
  statistics_->setGeometry(list);
  statistics_->setTextElideMode(Qt::ElideNone);
  statistics_delegate_ = new StatisticsLineDelegate(statistics_);
  statistics_->setItemDelegate(statistics_delegate_);

  // A larger window makes the tab control larger: the tab strip and the
  // pages follow it, the statistics list takes the room, the cells keep
  // their places.
  designed_area_ = area.size();
  designed_list_ = list;
  tab_control_->installEventFilter(this);
}

bool ChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tab_control_ && event->type() == QEvent::Resize) LayOutTabs();
  return QObject::eventFilter(watched, event);
}

void ChannelPanel::LayOutTabs() {
  const QSize size = tab_control_->size();
  const QSize extra = (size - designed_area_).expandedTo(QSize(0, 0));
  const int bar_height = tab_bar_->height();
  tab_bar_->setGeometry(0, 0, size.width(), bar_height);
  pages_->setGeometry(0, bar_height, size.width(), size.height() - bar_height);
  statistics_->setGeometry(QRect(designed_list_.topLeft(), designed_list_.size() + extra));
}

void ChannelPanel::BuildCell(ChannelIndex k, QWidget* container, QPoint origin, const Twips& twips) {
  const CellGeometry g = layout_.Geometry(k);
  // origin: where the container's (0, 0) lies in the twips frame of reference.
  auto place = [&](QWidget* w, const TwipsRect& r) { w->setGeometry(twips.Rect(r).translated(-origin)); };

  auto* option = new ChannelOption(container);
  option->setObjectName(IndexedName("Option1", k));
  option->setAutoExclusive(false);
  option->setFont(CellFont());
  SetBackground(option, kWindowGrey);
  place(option, g.option);
  QObject::connect(option, &QAbstractButton::clicked, this, [this, k] { emit channelClicked(k); });

  auto* value = new ValueBox(container);
  value->setObjectName(IndexedName("Text1", k));
  value->setReadOnly(true);
  value->setFont(CellFont());
  value->setTextMargins(1, 0, 1, 0);
  SetBoxColour(value, kWindowGrey);
  place(value, g.value);

  auto* unit = new QLabel(container);
  unit->setObjectName(IndexedName("Label1", k));
  unit->setFont(CellFont());
  place(unit, g.unit);

  const auto i = static_cast<std::size_t>(k);
  options_[i] = option;
  values_[i] = value;
  units_[i] = unit;
}

QWidget* ChannelPanel::page(int i) const { return pages_->widget(i); }

QWidget* ChannelPanel::AddTab(const QString& title) {
  auto* p = new QWidget;
  p->setObjectName(QStringLiteral("SSTab1Page%1").arg(pages_->count() + 1));
  pages_->addWidget(p);
  p->setGeometry(pages_->contentsRect());
  tab_bar_->addTab(title);
  return p;
}

void ChannelPanel::ShowLimitStates(const TelemetryRecord* record) {
  std::vector<LimitState>& fresh = fresh_states_;
  std::fill(fresh.begin(), fresh.end(), LimitState::kWithin);
  if (record && limits_ && record->values.size() == fresh.size())
    ClassifyRecord(record->values, *limits_, fresh);
  for (ChannelIndex k : definition_->Channels()) {
    const auto i = static_cast<std::size_t>(k);
    if (fresh[i] == states_[i] && fresh[i] == LimitState::kWithin) continue;
    auto* box = static_cast<ValueBox*>(values_[i]);
    const ChannelLimits* channel_limits = limits_ ? limits_->limits(k) : nullptr;
    box->SetLimitState(fresh[i], channel_limits && fresh[i] != LimitState::kWithin
                                     ? LimitTooltip(definition_->ChannelName(k), fresh[i], *channel_limits)
                                     : QString());
    states_[i] = fresh[i];
  }
}

void ChannelPanel::InitChannelPanel() {
  for (ChannelIndex k : definition_->Channels()) {
    const ChannelDefinition& info = definition_->channel(k);
    PanelRow& row = rows_[static_cast<std::size_t>(k)];
    row.caption = QString::fromUtf8(info.caption.data(), static_cast<qsizetype>(info.caption.size()));
    option(k)->setText(row.caption);
  }
  for (ChannelIndex k : definition_->Channels()) {
    const ChannelDefinition& info = definition_->channel(k);
    PanelRow& row = rows_[static_cast<std::size_t>(k)];
    row.unit = QString::fromUtf8(info.unit.data(), static_cast<qsizetype>(info.unit.size()));
    unitLabel(k)->setText(row.unit);
  }
  // The APID names are part of the session's ApidTable from its construction.
}

void ChannelPanel::ShowRecord(long n) {
  if (n < 1 || static_cast<std::size_t>(n) > store_.RecordCount()) {
    ClearRecord();
    return;
  }
  ShowRecord(store_.record(static_cast<std::size_t>(n)));
}

void ChannelPanel::ShowRecord(const TelemetryRecord& record) {
  for (ChannelIndex k : definition_->Channels()) {
    // A record never filled holds no values: its channels show 0.
    const auto at = static_cast<std::size_t>(k);
    const std::string text =
        definition_->DisplayText(k, at < record.values.size() ? record.values[at] : 0.0, decimal_separator_);
    QString& value = rows_[static_cast<std::size_t>(k)].value;
    value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QLineEdit* box = valueBox(k);
    if (box->text() != value) box->setText(value);
  }
  char rx_text[kMaxTimeTextSize];
  const std::string_view rx =
      std::string_view(rx_text, WriteTimeText(record.rx_time, TimeForm::kReceive, rx_text)).substr(0, 19);
  rx_time_->setText(QString::fromUtf8(rx.data(), static_cast<qsizetype>(rx.size())));
  ShowLimitStates(&record);
  emit recordShown();
  emit recordOnView(&record);
}

void ChannelPanel::ClearRecord() {
  for (PanelRow& row : rows_) row.value.clear();
  for (QLineEdit* box : values_) box->clear();
  rx_time_->clear();
  ShowLimitStates(nullptr);
  emit recordShown();
  emit recordOnView(nullptr);
}

void ChannelPanel::SyncStatistics(const std::vector<std::string>& kept, std::uint64_t added) {
  if (added < listed_added_) {
    // Another session's lines: list them afresh rather than lose any.
    statistics_->clear();
    listed_added_ = 0;
  }
  const std::uint64_t fresh_count = added - listed_added_;
  if (fresh_count == 0) return;
  // Lines added since the last sync that the session no longer holds were
  // dropped before they could be listed; only the kept ones can be shown.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(fresh_count, kept.size()));
  if (take == kept.size()) statistics_->clear();  // every listed line is older than the kept ones
  QStringList fresh;
  fresh.reserve(static_cast<qsizetype>(take));
  for (std::size_t i = kept.size() - take; i < kept.size(); ++i) fresh << StatisticsText(kept[i]);
  // The list's font is fixed-pitch: the longest line is the widest, and
  // only that one is measured (a file brings thousands).
  const auto longest = std::max_element(
      fresh.cbegin(), fresh.cend(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
  // The list measures its lines again only when its layout starts afresh.
  if (longest != fresh.cend() &&
      statistics_delegate_->Widen(QFontMetrics(statistics_->font()).horizontalAdvance(*longest)))
    statistics_->doItemsLayout();
  statistics_->addItems(fresh);
  // The oldest items go in one step, as the session dropped them.
  const int excess = statistics_->count() - static_cast<int>(kept.size());
  if (excess > 0) statistics_->model()->removeRows(0, excess);
  listed_added_ = added;
}

QString ChannelPanel::FrameCaption(ChannelIndex k) const {
  const PanelRow& row = rows_.at(static_cast<std::size_t>(k));
  if (row.unit.isEmpty()) return row.caption;
  return row.caption + QStringLiteral(" (") + row.unit + QLatin1Char(')');
}

std::vector<PanelRow> ChannelPanel::ShownRows(int count) const {
  const auto n = static_cast<std::size_t>(std::clamp(count, 0, channelCount()));
  return std::vector<PanelRow>(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace quorvel
