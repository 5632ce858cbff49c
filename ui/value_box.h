// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's value box in the panel. Within its limits, or without limits,
// it is the plain read-only text box of every cell. Out of limits its text
// turns bold, dark red or dark amber, and a frame of the same colour is drawn
// inside its border, so the two states differ from each other and from the
// light yellow and white backgrounds by more than a colour; the tooltip then
// gives the state and the limits.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

#include "decode/limits.h"

namespace quorvel {

inline const QColor kRedLimitText{176, 0, 0};
inline const QColor kRedLimitFrame{220, 0, 0};
inline const QColor kYellowLimitText{140, 90, 0};
inline const QColor kYellowLimitFrame{235, 160, 0};

class ValueBox final : public QLineEdit {
 public:
  explicit ValueBox(QWidget* parent = nullptr);

  // Shows the box as `state` asks; `tooltip` is used out of limits only.
  // Setting the state it already has changes nothing.
  void SetLimitState(LimitState state, const QString& tooltip);
  LimitState limitState() const { return state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LimitState state_ = LimitState::kWithin;
  QColor plain_text_;  // the text colour within limits
};

// The box's tooltip out of limits: the channel's name and state, then its
// four limits ("-" for a side without one):
//   Battery #0 (V): RED_LOW
//   red low 3.3, yellow low 3.5, yellow high 4.15, red high 4.25
QString LimitTooltip(const std::string& name, LimitState state, const ChannelLimits& limits);

}  // namespace quorvel
