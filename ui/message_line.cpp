// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/message_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace quorvel {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// QLineEdit keeps this many pixels between its contents' edges and its text.
constexpr int kLineEditTextMargin = 2;

// Characters that may close or open a path in a sentence without being part
// of it: "written to /a/b.kss, 3 frames", "(/a/b)".
bool IsClosingPunctuation(QChar c) {
  return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char(')') ||
         c == QLatin1Char('"') || c == QLatin1Char('\'');
}
bool IsOpeningPunctuation(QChar c) {
  return c == QLatin1Char('(') || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('[');
}

struct Span {
  qsizetype start = 0;
  qsizetype length = 0;
};

// The longest run of non-blank characters holding a '/', without the
// punctuation around it; empty when the text holds none.
Span LongestPath(const QString& text) {
  Span best;
  qsizetype i = 0;
  while (i < text.size()) {
    while (i < text.size() && text.at(i).isSpace()) ++i;
    qsizetype start = i;
    while (i < text.size() && !text.at(i).isSpace()) ++i;
    qsizetype end = i;
    while (start < end && IsOpeningPunctuation(text.at(start))) ++start;
    while (end > start && IsClosingPunctuation(text.at(end - 1))) --end;
    const QStringView word = QStringView(text).mid(start, end - start);
    if (word.contains(QLatin1Char('/')) && word.size() > best.length) best = {start, end - start};
  }
  return best;
}

// The smallest n in [low, high] for which fits(n) holds, fits being false
// below some n and true from there on; high + 1 when it never holds.
template <typename Fits>
qsizetype SmallestFitting(qsizetype low, qsizetype high, const Fits& fits) {
  qsizetype answer = high + 1;
  while (low <= high) {
    const qsizetype mid = low + (high - low) / 2;
    if (fits(mid)) {
      answer = mid;
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return answer;
}

}  // namespace

QString ElideMessage(const QString& text, int width, const std::function<int(const QString&)>& width_of) {
  if (width_of(text) <= width) return text;
  const auto fits = [&](const QString& candidate) { return width_of(candidate) <= width; };

  const Span path = LongestPath(text);
  if (path.length > 1) {
    const QString whole = text.mid(path.start, path.length);
    // "/name": the last component with its separator, kept while it can be.
    const qsizetype name_length = whole.size() - whole.lastIndexOf(QLatin1Char('/'));
    const auto with_cut = [&](qsizetype cut) {
      const qsizetype keep = whole.size() - cut;
      const qsizetype tail = std::min(keep, name_length);
      return text.left(path.start) + whole.left(keep - tail) + kEllipsis + whole.right(tail) +
             text.mid(path.start + path.length);
    };
    const qsizetype cut = SmallestFitting(1, whole.size(), [&](qsizetype n) { return fits(with_cut(n)); });
    if (cut <= whole.size()) return with_cut(cut);
  }
  // No path, or the rest alone is too long: the start of the text, with as
  // few characters removed from its end as make it fit.
  const auto cut_end = [&](qsizetype removed) { return text.left(text.size() - removed) + kEllipsis; };
  const qsizetype removed = SmallestFitting(1, text.size(), [&](qsizetype n) { return fits(cut_end(n)); });
  return cut_end(std::min(removed, text.size()));
}

MessageLine::MessageLine(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QRect MessageLine::TextRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  r = r.marginsRemoved(textMargins());
  return r.adjusted(kLineEditTextMargin, 0, -kLineEditTextMargin, 0);
}

QString MessageLine::shownText() const {
  const QFontMetrics metrics(font());
  // QLineEdit leaves one pixel for the cursor after the text.
  const int width = TextRect().width() - 1;
  return ElideMessage(text(), width, [&metrics](const QString& t) { return metrics.horizontalAdvance(t); });
}

void MessageLine::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  // A message that fits, and the line the operator is reading through, are
  // drawn by the line edit itself.
  if (shown == text() || hasFocus()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const QRect r = TextRect();
  painter.setClipRect(r.adjusted(-kLineEditTextMargin, 0, kLineEditTextMargin, 0));
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetrics metrics(font());
  // Vertically centred, as the line edit places its own text.
  const int top = r.y() + (r.height() - metrics.height() + 1) / 2;
  painter.drawText(QPoint(r.x(), top + metrics.ascent()), shown);
}

}  // namespace quorvel
