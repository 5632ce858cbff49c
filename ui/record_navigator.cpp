// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/record_navigator.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "ui/channel_panel.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

// The counter ends where the scroll bar begins, as designed, but starts 600
// twips further left than the 735-twips box of the original layout: that box
// (49 pixels at 96 dpi) cannot show "#10000 / 10000", and a counter cut at
// its left edge would read as a different record number.
constexpr TwipsRect kCounter{8160, 9960, 1335, 285};
constexpr TwipsRect kScrollBar{9600, 9960, 1335, 375};

}  // namespace

RecordNavigator::RecordNavigator(QWidget* host, const Twips& twips, const TelemetryStore& store,
                                 ChannelPanel& panel)
    : QObject(host), store_(store), panel_(panel) {
  counter_ = new QLineEdit(host);
  counter_->setObjectName(QStringLiteral("Text2"));
  counter_->setReadOnly(true);
  counter_->setFrame(false);
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  counter_->setFont(CellFont());
  SetBoxColour(counter_, kWindowGrey);
  counter_->setGeometry(twips.Rect(kCounter));

  scroll_ = new QScrollBar(Qt::Horizontal, host);
  scroll_->setObjectName(QStringLiteral("HScroll1"));
  scroll_->setRange(1, 1);
  scroll_->setValue(1);
  scroll_->setSingleStep(1);
  scroll_->setPageStep(1);
  // React to the released thumb, not to every position on the way.
  scroll_->setTracking(false);
  scroll_->setEnabled(false);
  scroll_->setGeometry(twips.Rect(kScrollBar));
  QObject::connect(scroll_, &QScrollBar::valueChanged, this, [this](int) { ScrollChanged(); });
  scroll_->setFocusPolicy(Qt::StrongFocus);
  scroll_->installEventFilter(this);
  counter_->installEventFilter(this);
}

bool RecordNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != scroll_ && watched != counter_)) {
    return QObject::eventFilter(watched, event);
  }
  const int key = static_cast<QKeyEvent*>(event)->key();
  const int at = scroll_->value();
  int to = at;
  switch (key) {
    case Qt::Key_Left:
      to = at - 1;
      break;
    case Qt::Key_Right:
      to = at + 1;
      break;
    case Qt::Key_PageUp:
      to = at - kPageRecords;
      break;
    case Qt::Key_PageDown:
      to = at + kPageRecords;
      break;
    case Qt::Key_Home:
      to = scroll_->minimum();
      break;
    case Qt::Key_End:
      to = scroll_->maximum();
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  // Without records the bar stands disabled at 1: the keys are taken but move nothing.
  if (scroll_->isEnabled()) scroll_->setValue(std::clamp(to, scroll_->minimum(), scroll_->maximum()));
  return true;
}

int RecordNavigator::position() const { return scroll_->value(); }

void RecordNavigator::ShowCounter() {
  const std::size_t count = store_.RecordCount();
  const long shown = count == 0 ? 0 : scroll_->value();
  counter_->setText(QStringLiteral("#%1 / %2").arg(shown).arg(count));
}

void RecordNavigator::ScrollChanged() {
  ShowCounter();
  panel_.ShowRecord(static_cast<long>(store_.RecordCount() == 0 ? 0 : scroll_->value()));
}

void RecordNavigator::SetMaximum(std::size_t record_count) {
  const int maximum = static_cast<int>(std::min<std::size_t>(record_count, std::numeric_limits<int>::max()));
  scroll_->setEnabled(maximum >= 1);
  // Qt moves the value into the new range and emits valueChanged when it
  // moved; that is the change handling above.
  scroll_->setRange(1, std::max(1, maximum));
}

}  // namespace quorvel
