// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/link_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include "input/kiss_tcp_link.h"
#include "ui/ui_style.h"

namespace quorvel {

std::optional<QColor> LampColour(LinkState state) {
  switch (state) {
    case LinkState::kClosed:
      return QColor(192, 192, 192);
    case LinkState::kConnected:
      return QColor(0, 255, 0);
    case LinkState::kError:
      return QColor(255, 0, 0);
    case LinkState::kOpen:
    case LinkState::kListening:
    case LinkState::kConnectionPending:
    case LinkState::kResolvingHost:
    case LinkState::kHostResolved:
    case LinkState::kConnecting:
    case LinkState::kPeerClosing:
      return QColor(255, 255, 0);
    default:
      return std::nullopt;
  }
}

LinkBox::LinkBox(QWidget* host, KissTcpLink& link) : QObject(host), link_(link) {
  tcp_client_box_ = new QCheckBox(QStringLiteral("TCP client"), host);
  tcp_client_box_->setObjectName(QStringLiteral("Check5"));

  lamp_ = new QFrame(host);
  lamp_->setObjectName(QStringLiteral("Shape2"));
  lamp_->setFrameShape(QFrame::Box);
  lamp_->setLineWidth(1);
  SetBackground(lamp_, *LampColour(LinkState::kClosed));

  state_label_ = new QLabel(host);
  state_label_->setObjectName(QStringLiteral("Label2"));
  SetTextColour(state_label_, kQuietGrey);

  poll_timer_ = new QTimer(this);
  poll_timer_->setObjectName(QStringLiteral("Timer1"));
  poll_timer_->setInterval(kPollIntervalMs);
  connect(poll_timer_, &QTimer::timeout, this, &LinkBox::ShowLinkState);
  // clicked, not toggled: the operator's click, as the box never changes otherwise.
  connect(tcp_client_box_, &QCheckBox::clicked, this, &LinkBox::SetTcpClient);
}

void LinkBox::SetStateText(const QString& text) {
  state_label_->setText(text);
  state_label_->setToolTip(text);
}

void LinkBox::SetTcpClient(bool on) {
  if (on) {
    emit sessionStarted();
    link_.connectToServer();  // refused unless closed; the timer is switched all the same
    poll_timer_->start();
  } else {
    link_.close();
    poll_timer_->stop();
  }
}

void LinkBox::ShowLinkState() {
  const LinkState state = link_.state();
  const QString text = LinkStateText(state).text;
  state_label_->setText(text);
  if (const std::optional<QColor> colour = LampColour(state)) SetBackground(lamp_, *colour);
  // For the operator who points at the state text: the whole of it, which the
  // window's edge may cut, and after a failure why the link failed.
  const QString reason = state == LinkState::kError ? link_.lastError() : QString();
  state_label_->setToolTip(reason.isEmpty() ? text : reason);
}

}  // namespace quorvel
