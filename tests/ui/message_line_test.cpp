// SPDX-License-Identifier: GPL-3.0-or-later
// The message line: a long message shows its start, with the middle of its
// path given up first, and stays whole in text() and the tooltip.
#include "ui/message_line.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "tests/ui/qt_test_app.h"
#include "ui/ui_style.h"

namespace quorvel {
namespace {

// One unit a character: what fits is told by counting.
int Characters(const QString& text) { return static_cast<int>(text.size()); }

// The cases follow ElideMessage's order of giving up text: the whole message when it fits, then
// the middle of the longest path's folders, then the file name from its start, and, with no path,
// the end. An ellipsis stands where text was cut.
TEST(ElideMessage, GivesUpThePathsMiddleFirstThenTheEnd) {
  const QString capture =
      "capture closed: /home/op/.local/share/quorvel-decoder/captures/quorvel4-20260301-140307.kss, 293 frames";
  struct Case {
    const char* what;
    QString text;
    int width;
    QString shown;
  };
  // Because Characters counts each character as one unit, a case's width is a character count. For
  // example, "pass1.kss has been written" is 26 characters, so width 26 shows it whole.
  const Case cases[] = {
      {"fits", "pass1.kss has been written", 26, "pass1.kss has been written"},
      {"fits without room to spare", capture, static_cast<int>(capture.size()), capture},
      {"the folders' middle goes, the start, the name and the rest stay", capture, 90,
       "capture closed: /home/op/.local/share/quorvel-de\u2026/quorvel4-20260301-140307.kss, 293 frames"},
      {"little is left of the folders", capture, 64,
       "capture closed: /home/\u2026/quorvel4-20260301-140307.kss, 293 frames"},
      {"only the name is left of the path", capture, 58,
       "capture closed: \u2026/quorvel4-20260301-140307.kss, 293 frames"},
      {"the name gives way from its start", capture, 50, "capture closed: \u20264-20260301-140307.kss, 293 frames"},
      {"the longest path of several", "could not convert /tmp/a.bmp: the converter made no /srv/shots/pass1.png", 66,
       "could not convert /tmp/a.bmp: the converter made no /sr\u2026/pass1.png"},
      {"no path: cut at the end", "the store is full: older records are being dropped", 20, "the store is full: \u2026"},
      {"nothing fits", "RED_LOW", 0, "\u2026"},
  };
  for (const Case& c : cases) {
    // Tags a failing expectation with the case's description, since all cases share one loop.
    SCOPED_TRACE(c.what);
    const QString shown = ElideMessage(c.text, c.width, Characters);
    EXPECT_EQ(shown, c.shown);
    // Width 0 is left out of the length check because the lone ellipsis still takes one unit.
    if (c.width > 0) {
      EXPECT_LE(shown.size(), c.width);
    }
  }
}

// Real font metrics are used here, so only the start, the end and the pixel width are checked, not
// exact characters.
TEST(MessageLine, ShowsTheStartOfALongMessageAndKeepsItWhole) {
  testing::TestApp();
  MessageLine line;
  line.setFont(DialogFont());
  line.setFrame(false);
  line.resize(600, 19);
  const QString message =
      "capture closed: /home/operator/.local/share/quorvel-decoder/captures/archive/2026/03/"
      "quorvel4-20260301-140307.kss, 293 frames";
  const QFontMetrics metrics(line.font());
  // Guards the premise: if the message fitted, it would be shown whole and the ellipsis check
  // below would fail for the wrong reason.
  ASSERT_GT(metrics.horizontalAdvance(message), line.width());  // too long, in any font
  line.setText(message);
  // Only the shown text is cut; text() and the tooltip keep every character.
  EXPECT_EQ(line.text(), message);
  EXPECT_EQ(line.toolTip(), message);
  const QString shown = line.shownText();
  EXPECT_TRUE(shown.startsWith("capture closed: /home/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("\u2026/quorvel4-20260301-140307.kss, 293 frames")) << shown.toStdString();
  // The elided text must be strictly narrower than the widget, not just equal to it.
  EXPECT_LT(metrics.horizontalAdvance(shown), line.width());

  // A short message after a long one is shown whole, so nothing of the earlier elision carries
  // over.
  line.setText("pass1.csv has been written");
  EXPECT_EQ(line.shownText(), line.text());
  EXPECT_EQ(line.toolTip(), line.text());
}

}  // namespace
}  // namespace quorvel
