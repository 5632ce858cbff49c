// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/link_health.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>

#include "input/kiss_tcp_link.h"
#include "ui/ui_style.h"

namespace quorvel {

namespace {

QString LinkText(const LinkHealthFacts& f) {
  const QString why = f.failure.isEmpty() ? QString() : QStringLiteral(": ") + f.failure;
  if (f.reconnect_seconds_left)
    return QStringLiteral("reconnecting in %1 s").arg(*f.reconnect_seconds_left) + why;
  if (!f.failure.isEmpty()) return QStringLiteral("link down") + why;
  if (f.seconds_since_last_block)
    return QStringLiteral("last block %1 s ago").arg(*f.seconds_since_last_block);
  if (f.connected) return QStringLiteral("no block yet");
  return {};
}

}  // namespace

QString AlarmCountText(std::size_t alarms) {
  if (alarms == 0) return {};
  return alarms == 1 ? QStringLiteral("1 alarm") : QStringLiteral("%1 alarms").arg(alarms);
}

QString LinkHealthText(const LinkHealthFacts& f) {
  // Alarms not acknowledged are said whether the link is on or not.
  const QString alarms = AlarmCountText(f.alarms);
  if (!f.on) return alarms;
  QString text = LinkText(f);
  if (f.frames_lost > 0) {
    if (!text.isEmpty()) text += QStringLiteral(" \u00B7 ");
    text += f.frames_lost == 1 ? QStringLiteral("1 transfer frame lost")
                               : QStringLiteral("%1 transfer frames lost").arg(f.frames_lost);
  }
  for (const OutputWaiting& w : f.waiting) {
    if (w.count == 0) continue;
    if (!text.isEmpty()) text += QStringLiteral(" \u00B7 ");
    text += QStringLiteral("%1: %2 waiting").arg(w.name).arg(w.count);
  }
  if (!alarms.isEmpty()) {
    if (!text.isEmpty()) text += QStringLiteral(" \u00B7 ");
    text += alarms;
  }
  return text;
}

LinkHealth::LinkHealth(QWidget* tab_control, QTabBar* tabs, KissTcpLink& link)
    : QObject(tab_control), link_(link), tabs_(tabs) {
  label_ = new QLabel(tab_control);
  label_->setObjectName(QStringLiteral("LinkHealth"));
  label_->setFont(tabs->font());
  SetTextColour(label_, kQuietGrey);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  Place();
  tabs_->installEventFilter(this);   // a wider tab strip gives the text more room
  label_->installEventFilter(this);  // a click on the alarm part

  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshIntervalMs);
  connect(timer_, &QTimer::timeout, this, &LinkHealth::Refresh);
  connect(&link_, &KissTcpLink::blocksArrived, this, [this] {
    got_block_ = true;
    since_block_.restart();
  });
  // Each connection counts its own losses: frames the satellite sent while
  // no connection stood are not the link's to count.
  connect(&link_, &KissTcpLink::stateChanged, this, [this](LinkState state) {
    if (state == LinkState::kConnected) loss_.Reset();
    // The reason of a failure may come with the socket's error signal, after
    // the state change: the text is made again once both have been handled.
    if (state == LinkState::kError) QTimer::singleShot(0, this, &LinkHealth::Refresh);
  });
  connect(&link_, &KissTcpLink::stateChanged, this, &LinkHealth::Refresh);
}

void LinkHealth::SetOn(bool on) {
  on_ = on;
  got_block_ = false;
  loss_.Reset();
  if (on) {
    timer_->start();
  } else {
    timer_->stop();
  }
  Refresh();
}

void LinkHealth::SetAlarmCount(std::size_t alarms) {
  if (alarms == alarms_) return;
  alarms_ = alarms;
  // The text takes clicks only while it has an alarm part to click: the
  // tabs under it stay as they were otherwise.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents, alarms_ == 0);
  if (alarms_ == 0) {
    label_->unsetCursor();
  } else {
    label_->setCursor(Qt::PointingHandCursor);
  }
  Refresh();
}

bool LinkHealth::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs_ && event->type() == QEvent::Resize) Place();
  if (watched == label_ && event->type() == QEvent::MouseButtonRelease && alarms_ > 0) {
    // The alarm part is the text's last, at the label's right edge.
    const auto* click = static_cast<QMouseEvent*>(event);
    const int part = label_->fontMetrics().horizontalAdvance(AlarmCountText(alarms_));
    const int right = label_->contentsRect().right();
    if (click->button() == Qt::LeftButton && click->position().x() >= right - part) emit alarmsClicked();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void LinkHealth::Place() {
  const int left = tabs_->tabRect(tabs_->count() - 1).right() + 8;
  label_->setGeometry(left, 0, std::max(0, tabs_->width() - left - 6), tabs_->height());
}

void LinkHealth::Refresh() {
  Place();
  LinkHealthFacts facts;
  facts.on = on_;
  if (link_.reconnectPending()) facts.reconnect_seconds_left = link_.reconnectSecondsLeft();
  facts.connected = link_.state() == LinkState::kConnected;
  if (link_.state() == LinkState::kError) facts.failure = link_.lastError();
  if (got_block_) facts.seconds_since_last_block = since_block_.elapsed() / 1000;
  facts.frames_lost = loss_.frames_lost();
  for (const Waiting& w : waiting_) facts.waiting.push_back({w.name, w.count()});
  facts.alarms = alarms_;
  label_->setText(LinkHealthText(facts));
}

}  // namespace quorvel
