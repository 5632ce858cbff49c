// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/value_box.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace quorvel {

namespace {

QString LimitText(double v) {
  // A non-finite limit is shown as "-", the mark for a side without one.
  if (!std::isfinite(v)) return QStringLiteral("-");
  return QString::number(v, 'g', 15);
}

}  // namespace

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {}

void ValueBox::SetLimitState(LimitState state, const QString& tooltip) {
  if (state == state_) {
    // A repeated out-of-limits state may bring new limits, so only the tooltip is refreshed.
    if (state != LimitState::kWithin && toolTip() != tooltip) setToolTip(tooltip);
    return;
  }
  // The plain colour is saved only when leaving kWithin, so switching red to yellow never saves a
  // warning colour as plain.
  if (state_ == LimitState::kWithin) plain_text_ = palette().color(QPalette::Text);
  state_ = state;
  QPalette p = palette();
  QFont f = font();
  if (state == LimitState::kWithin) {
    p.setColor(QPalette::Text, plain_text_);
    f.setBold(false);
    setToolTip(QString());
  } else {
    p.setColor(QPalette::Text, IsRed(state) ? kRedLimitText : kYellowLimitText);
    f.setBold(true);
    setToolTip(tooltip);
  }
  setPalette(p);
  setFont(f);
  // Repaints so paintEvent adds or removes the frame.
  update();
}

void ValueBox::paintEvent(QPaintEvent* event) {
  // The frame is drawn after the line edit paints, so it stays on top.
  QLineEdit::paintEvent(event);
  if (state_ == LimitState::kWithin) return;
  QPainter painter(this);
  QPen pen(IsRed(state_) ? kRedLimitFrame : kYellowLimitFrame);
  pen.setWidth(2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The 2-pixel pen is centred on its path; inset by 1, a 100x20 box's frame covers x 0 to 100,
  // inside the widget.
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QString LimitTooltip(const std::string& name, LimitState state, const ChannelLimits& limits) {
  const std::string_view state_name = LimitStateName(state);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(": ") +
         QString::fromLatin1(state_name.data(), static_cast<qsizetype>(state_name.size())) +
         QStringLiteral("\nred low %1, yellow low %2, yellow high %3, red high %4")
             .arg(LimitText(limits.red_low), LimitText(limits.yellow_low), LimitText(limits.yellow_high),
                  LimitText(limits.red_high));
}

}  // namespace quorvel
