// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits_tab.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "decode/value_text.h"
#include "ui/ui_style.h"
#include "ui/value_box.h"

namespace quorvel {

namespace {

// Per-line data kept on the Channel column: the channel's number and its worst record's running
// number.
constexpr int kChannelRole = Qt::UserRole;
constexpr int kSequenceRole = Qt::UserRole + 1;

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A line of either part: the name in the first column, the state coloured as
// the panel colours it.
QTreeWidgetItem* ChannelLine(const Definition& definition, ChannelIndex k, LimitState state,
                             const QString& value) {
  auto* item = new QTreeWidgetItem;
  item->setText(LimitsTab::kChannel, Utf8(definition.ChannelName(k)));
  item->setText(LimitsTab::kState, Utf8(LimitStateName(state)));
  item->setText(LimitsTab::kValue, value);
  // Red states get the red limit colour, every other state the yellow one.
  item->setForeground(LimitsTab::kState, IsRed(state) ? kRedLimitText : kYellowLimitText);
  QFont bold = item->font(LimitsTab::kState);
  bold.setBold(true);
  item->setFont(LimitsTab::kState, bold);
  item->setData(LimitsTab::kChannel, kChannelRole, k.number());
  // 0 means no worst record; ListHistory overwrites it on history lines.
  item->setData(LimitsTab::kChannel, kSequenceRole, quint64{0});
  return item;
}

void Replace(QTreeWidgetItem* part, QList<QTreeWidgetItem*> lines) {
  // takeChildren detaches without deleting, so the old lines are deleted here before the new ones
  // go in.
  const QList<QTreeWidgetItem*> old = part->takeChildren();
  qDeleteAll(old);
  part->addChildren(lines);
}

}  // namespace

LimitsTab::LimitsTab(QWidget* page, const Definition& definition) : QWidget(page), definition_(definition) {
  setObjectName(QStringLiteral("LimitsTab"));
  // The page gets a layout holding the tab itself, so the tab fills the page within a 4-pixel
  // margin.
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(this);
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("LimitsList"));
  list_->setFont(CellFont());
  list_->setColumnCount(kColumnCount);
  list_->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("State"), QStringLiteral("Value"),
                          QStringLiteral("Records"), QStringLiteral("First"), QStringLiteral("Last")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(kChannel, 190);
  list_->setColumnWidth(kState, 95);
  list_->setColumnWidth(kValue, 95);
  list_->setColumnWidth(kRecords, 60);
  list_->setColumnWidth(kFirst, 125);
  list_->setColumnWidth(kLast, 125);
  own->addWidget(list_);

  on_view_ = new QTreeWidgetItem(list_, {QStringLiteral("Out of limits in the record on view")});
  history_ = new QTreeWidgetItem(
      list_, {QStringLiteral("Out of limits since the file was opened or the link started")});
  for (QTreeWidgetItem* part : {on_view_, history_}) {
    part->setFirstColumnSpanned(true);
    // The two parts are headings: only enabled, so they cannot be selected.
    part->setFlags(Qt::ItemIsEnabled);
    QFont f = part->font(0);
    f.setBold(true);
    part->setFont(0, f);
    part->setExpanded(true);
  }

  connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    // Headings have no parent and are ignored; only lines under a part choose a channel.
    if (item == nullptr || item->parent() == nullptr) return;
    // The stored number is turned back into a channel through the definition; a number it does not
    // know emits nothing.
    const std::optional<ChannelIndex> k = definition_.FromNumber(item->data(kChannel, kChannelRole).toInt());
    if (k) emit channelChosen(*k, item->data(kChannel, kSequenceRole).toULongLong());
  });
}

void LimitsTab::ShowOnView(const std::vector<OnView>& rows) {
  QList<QTreeWidgetItem*> lines;
  for (const OnView& row : rows) lines << ChannelLine(definition_, row.channel, row.state, row.value);
  Replace(on_view_, lines);
}

void LimitsTab::ShowHistory(const LimitHistory& history, char separator) {
  // isVisibleTo(window()) is false while another tab's page is current, even with the window
  // shown.
  if (isVisibleTo(window())) {
    ListHistory(history, separator);
  } else {
    // Only the latest history and separator are kept; the listing waits for showEvent.
    pending_ = &history;
    pending_separator_ = separator;
  }
}

void LimitsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Lists what arrived while hidden; with nothing pending, showing the tab does no work.
  if (pending_ != nullptr) ListHistory(*pending_, pending_separator_);
}

void LimitsTab::ListHistory(const LimitHistory& history, char separator) {
  // Cleared first so the next showEvent does not list the same history again.
  pending_ = nullptr;
  QList<QTreeWidgetItem*> lines;
  for (const LimitHistory::Entry* e : history.Entries()) {
    QTreeWidgetItem* line = ChannelLine(definition_, e->channel, e->worst_state,
                                        Utf8(definition_.DisplayText(e->channel, e->worst_value, separator)));
    line->setText(kRecords, QString::number(e->count));
    line->setText(kFirst, Utf8(OnboardTimeText(e->first_time, TimeForm::kOnboard)));
    line->setText(kLast, Utf8(OnboardTimeText(e->last_time, TimeForm::kOnboard)));
    // A history line carries its worst record's running number, so a click can ask for that
    // record.
    line->setData(kChannel, kSequenceRole, static_cast<quint64>(e->worst_sequence));
    line->setToolTip(
        kValue, QStringLiteral("worst at %1").arg(Utf8(OnboardTimeText(e->worst_time, TimeForm::kOnboard))));
    lines << line;
  }
  // The whole part is rebuilt on each call rather than updated line by line.
  Replace(history_, lines);
}

}  // namespace quorvel
