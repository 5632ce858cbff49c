// SPDX-License-Identifier: GPL-3.0-or-later
// The link box in the window's top row: the "TCP client" check box (Check5),
// the lamp (Shape2) and the state text (Label2), driving the live link. While
// the box is ticked a 1 s timer (Timer1) polls the link's state number and
// shows it as text (LinkStateText, shared with the command-line listener) and
// as the lamp's colour.
//
// The widgets are built inside the host (the window's client area) in the
// order above; the window places them.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QTimer;
class QWidget;

namespace quorvel {

class KissTcpLink;
enum class LinkState : int;

// The lamp's fill for a state number: grey when closed, green when connected,
// red on an error, yellow in every state between. Any other number has no
// colour: the lamp keeps the one it has.
std::optional<QColor> LampColour(LinkState state);

class LinkBox : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollIntervalMs = 1000;

  // link must outlive the box.
  LinkBox(QWidget* host, KissTcpLink& link);

  QCheckBox* tcpClientBox() const { return tcp_client_box_; }  // Check5
  QFrame* lamp() const { return lamp_; }                       // Shape2
  QLabel* stateLabel() const { return state_label_; }          // Label2
  QTimer* pollTimer() const { return poll_timer_; }            // Timer1

  // The text the state label shows until the first poll (conf.ini's link
  // text), also as its tool tip.
  void SetStateText(const QString& text);

 public slots:
  // Ticked: a new link session starts, the link connects and the timer runs.
  // Cleared: the link closes and the timer stops; the state text and lamp
  // keep their last look.
  void SetTcpClient(bool on);
  // One poll: the state text, the lamp's colour and the state text's tool
  // tip: the whole text, or on an error the reason.
  void ShowLinkState();

 signals:
  // The operator ticked the box; raised before the link starts connecting.
  void sessionStarted();

 private:
  KissTcpLink& link_;
  QCheckBox* tcp_client_box_ = nullptr;
  QFrame* lamp_ = nullptr;
  QLabel* state_label_ = nullptr;
  QTimer* poll_timer_ = nullptr;
};

}  // namespace quorvel
