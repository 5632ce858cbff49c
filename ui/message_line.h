// SPDX-License-Identifier: GPL-3.0-or-later
// The message line (Text4): one line of grey text under the panel that says
// what the last command did. A message longer than the line shows its start:
// the middle of the longest path in it gives way to "…" first, so the file's
// name and what follows it stay readable ("capture closed: /home/op/.local/…/
// quorvel4-20260301-140307.kss, 293 frames"), and what still does not fit is
// cut at the end. The whole message stays the line's text() and is its
// tooltip; while the line has the focus it shows the whole text, to be
// scrolled and copied.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>

namespace quorvel {

// text shortened to at most `width` as measured by width_of: text itself when
// it fits; else the longest path in it (a run of non-blank characters with a
// '/') loses characters from its middle, replaced by "…", keeping the path's
// start and, while it can, its last component; when even that is too long,
// the text is cut at the end, "…" marking the cut.
QString ElideMessage(const QString& text, int width, const std::function<int(const QString&)>& width_of);

class MessageLine : public QLineEdit {
  Q_OBJECT

 public:
  explicit MessageLine(QWidget* parent = nullptr);

  // The text as it is painted: the message, shortened where the line is too
  // narrow for it.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where QLineEdit draws its text.
  QRect TextRect() const;
};

}  // namespace quorvel
