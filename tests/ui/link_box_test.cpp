// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/link_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "input/kiss_tcp_link.h"
#include "tests/input/event_wait.h"
#include "tests/ui/qt_test_app.h"
#include "ui/ui_style.h"

namespace quorvel {
namespace {

// State numbers 0 to 9 map to grey for 0, green only for 7, red for 9, and yellow for the rest.
TEST(LampColour, EveryStateNumber) {
  const QColor grey(192, 192, 192), yellow(255, 255, 0), green(0, 255, 0), red(255, 0, 0);
  const struct {
    int state;
    QColor colour;
  } table[] = {
      {0, grey},   {1, yellow}, {2, yellow}, {3, yellow}, {4, yellow},
      {5, yellow}, {6, yellow}, {7, green},  {8, yellow}, {9, red},
  };
  for (const auto& row : table) {
    const std::optional<QColor> colour = LampColour(static_cast<LinkState>(row.state));
    ASSERT_TRUE(colour.has_value()) << row.state;
    EXPECT_EQ(*colour, row.colour) << row.state;
  }
  // Numbers outside 0 to 9, cast to LinkState, give an empty optional.
  for (int other : {-1, 10, 255})
    EXPECT_FALSE(LampColour(static_cast<LinkState>(other)).has_value())
        << other;  // the lamp keeps its colour
}

class LinkBoxTest : public testing::WidgetTest {
 protected:
  // The link's state is recorded at each sessionStarted signal, so tests can check both when the
  // session was announced and how many sessions began.
  LinkBoxTest() {
    box_ = new LinkBox(&host_, link_);
    QObject::connect(box_, &LinkBox::sessionStarted, [this] { states_at_start_.push_back(link_.state()); });
  }

  static QColor Lamp(const LinkBox& box) { return box.lamp()->palette().color(QPalette::Window); }

  // Members are destroyed in reverse order, so host_, and box_ with it, go before link_, which
  // box_ was built with.
  KissTcpLink link_;
  QWidget host_;
  LinkBox* box_;  // owned by host_
  std::vector<LinkState> states_at_start_;
};

TEST_F(LinkBoxTest, ControlsBeforeTheFirstTick) {
  EXPECT_EQ(host_.findChild<QCheckBox*>("Check5"), box_->tcpClientBox());
  EXPECT_EQ(host_.findChild<QFrame*>("Shape2"), box_->lamp());
  EXPECT_EQ(host_.findChild<QLabel*>("Label2"), box_->stateLabel());
  EXPECT_EQ(host_.findChild<QTimer*>("Timer1"), box_->pollTimer());
  EXPECT_EQ(box_->tcpClientBox()->text(), "TCP client");
  EXPECT_FALSE(box_->tcpClientBox()->isChecked());
  EXPECT_EQ(Lamp(*box_), QColor(192, 192, 192));
  EXPECT_EQ(box_->stateLabel()->palette().color(QPalette::WindowText), kQuietGrey);
  EXPECT_EQ(box_->pollTimer()->interval(), 1000);
  EXPECT_FALSE(box_->pollTimer()->isActive());
  // Text that is too long for the label can still be read whole in its tooltip.
  box_->SetStateText("[GS-ROOF:8001]");
  EXPECT_EQ(box_->stateLabel()->text(), "[GS-ROOF:8001]");
  EXPECT_EQ(box_->stateLabel()->toolTip(), "[GS-ROOF:8001]");  // whole where the window's edge cuts it
}

TEST_F(LinkBoxTest, TickConnectsAndPollsUntilCleared) {
  // A port where nobody listens any more: the connection fails.
  QTcpServer server;
  // Port 0 lets the system pick a free port; closing the server leaves that port with no listener.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  link_.setRemotePort(server.serverPort());
  server.close();

  box_->tcpClientBox()->click();
  // The new session is announced before the link leaves its closed state.
  EXPECT_EQ(states_at_start_, std::vector<LinkState>{LinkState::kClosed});
  EXPECT_NE(link_.state(), LinkState::kClosed);
  EXPECT_TRUE(box_->pollTimer()->isActive());
  // Waits up to 5000 ms for the failed connection to reach the label.
  ASSERT_TRUE(test::WaitFor([&] { return box_->stateLabel()->text() == "Error"; }, 5000))
      << box_->stateLabel()->text().toStdString();
  EXPECT_EQ(Lamp(*box_), QColor(255, 0, 0));
  EXPECT_EQ(box_->stateLabel()->toolTip(), link_.lastError());
  EXPECT_FALSE(box_->stateLabel()->toolTip().isEmpty());

  // Cleared: the link closes, the polls stop, the last look stays.
  box_->tcpClientBox()->click();
  EXPECT_EQ(link_.state(), LinkState::kClosed);
  EXPECT_FALSE(box_->pollTimer()->isActive());
  EXPECT_EQ(box_->stateLabel()->text(), "Error");
  EXPECT_EQ(Lamp(*box_), QColor(255, 0, 0));
  // The next poll would show the closed link, and no reason any more.
  box_->ShowLinkState();
  EXPECT_EQ(box_->stateLabel()->text(), "Closed");
  EXPECT_EQ(Lamp(*box_), QColor(192, 192, 192));
  EXPECT_EQ(box_->stateLabel()->toolTip(), "Closed");
  // Clearing the box ends the session without announcing another one.
  EXPECT_EQ(states_at_start_.size(), 1u);
}

}  // namespace
}  // namespace quorvel
