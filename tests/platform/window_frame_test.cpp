/*
 * Checks how a WindowFrame applies options to a widget and which rectangle it holds as the
 * window's place. The tests act both through the frame and directly on the widget, the latter
 * standing for moves made by the user or the window manager, and then compare the two.
 */
#include "platform/window_frame.h"

#include "qt_test_support.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace kibbo {
namespace {

class WindowFrameTest : public testing::Test {
  protected:
    QWidget widget;
    WindowFrame frame{widget};
};

TEST_F(WindowFrameTest, ACentredWindowKeepsItsMinimumSizeWhenItBecomesResizableAgain) {
    WindowOptions o;
    o.title = "library";
    o.size = Size{400, 300};
    o.minimumSize = Size{200, 150};
    o.centred = true;
    frame.apply(o);
    EXPECT_EQ(frame.title(), "library");
    EXPECT_EQ(widget.size(), QSize(400, 300));
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(QRect(widget.pos(), widget.size()).center(), area.center());

    frame.setResizable(false);
    // A fixed size is made by setting minimum and maximum to the current 400x300. That overwrites
    // the widget's own minimum, so the frame has to remember 200x150 to give it back below.
    EXPECT_EQ(widget.minimumSize(), QSize(400, 300));
    EXPECT_EQ(widget.maximumSize(), QSize(400, 300));
    frame.setResizable(true);
    EXPECT_EQ(widget.minimumSize(), QSize(200, 150));
    EXPECT_EQ(widget.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(WindowFrameTest, TheFrameSetFollowsTheUsersMovesAndKeepsItsSize) {
    widget.setGeometry(5, 5, 50, 50);
    // With no frame set there is nothing to update, so this must not make (70, 80) the current
    // position.
    frame.followMove(QPoint(70, 80));
    EXPECT_EQ(frame.current(), widget.frameGeometry()) << "no frame set: the widget's own";

    frame.set(QRect(300, 200, 250, 250));
    EXPECT_EQ(widget.pos(), QPoint(300, 200));
    EXPECT_EQ(widget.size(), QSize(250, 250));
    frame.moveTo(QPoint(10, 20));
    EXPECT_EQ(frame.current(), QRect(10, 20, 250, 250));
    // Only the position is taken from the move; the 250x250 size stays.
    frame.followMove(QPoint(70, 80));
    EXPECT_EQ(frame.current(), QRect(70, 80, 250, 250));
}

TEST_F(WindowFrameTest, AfterShowTheFrameWinsOverTheWindowManagersPlacementTwice) {
    frame.set(QRect(300, 200, 100, 100));
    widget.show();
    widget.move(0, 0);  // as a window manager does on mapping
    frame.reapplyAfterShow();
    EXPECT_EQ(widget.pos(), QPoint(300, 200));
    widget.move(0, 0);  // and once more, before the mapping settled
    // The second correction comes from the event loop, so the events must run before the position
    // is checked.
    test::spinEvents();
    EXPECT_EQ(widget.pos(), QPoint(300, 200));
}

}  // namespace
}  // namespace kibbo
