// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/link_health.h"

#include <QEvent>
#include <QLabel>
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

QString LinkHealthText(const LinkHealthFacts& f) {
  if (!f.on) return {};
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
  tabs_->installEventFilter(this);  // a wider tab strip gives the text more room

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

bool LinkHealth::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs_ && event->type() == QEvent::Resize) Place();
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
  label_->setText(LinkHealthText(facts));
}

}  // namespace quorvel
