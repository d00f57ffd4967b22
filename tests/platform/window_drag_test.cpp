/*
 * Drives a WindowDrag over a live widget with hand-made mouse events, and checks where the widget
 * ends up, which positions are reported to the move callback and when the futures from start()
 * complete. The tests share the fixture's starting state, a window at (100, 100) gripped at (150,
 * 150), and the expected positions follow from that. The drag asks for the button state through a
 * callback that reads buttonDown, so a test sets that flag before it calls start().
 */
#include "platform/window_drag.h"

#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <QCursor>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kibbo {
namespace {

// The offscreen platform has no window manager: every drag follows the pointer itself.
class WindowDragTest : public testing::Test {
  protected:
    WindowDragTest() {
        widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        widget.setGeometry(100, 100, 200, 200);
        widget.show();
        QCursor::setPos(150, 150);
    }

    // Moves the cursor as well as sending the event, so both sources of the pointer position
    // agree. Qt's buttons() gives the state after the event, hence NoButton on a release.
    void send(QEvent::Type type, QPoint pointer) {
        QCursor::setPos(pointer);
        QMouseEvent event(type, QPointF(pointer - widget.pos()), QPointF(pointer), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }

    QtLoop loop;
    QWidget widget;
    bool buttonDown = true;
    std::vector<QPoint> moves;
    // Declared last so that it is destroyed first: it refers to the widget, and its callbacks use
    // moves and buttonDown.
    std::unique_ptr<WindowDrag> drag = std::make_unique<WindowDrag>(
        widget, [this](QPoint p) { moves.push_back(p); }, [this] { return buttonDown; });
};

TEST_F(WindowDragTest, TheWidgetFollowsThePointerUntilTheButtonIsUp) {
    auto done = drag->start();
    EXPECT_FALSE(done.isReady());
    EXPECT_TRUE(drag->dragging());
    // The pointer goes from (150, 150) to (180, 170), a step of (30, 20), which takes the window
    // from (100, 100) to (130, 120).
    send(QEvent::MouseMove, QPoint(180, 170));
    EXPECT_EQ(widget.pos(), QPoint(130, 120)) << "the pointer keeps its place on the window";
    EXPECT_EQ(moves, std::vector<QPoint>{QPoint(130, 120)});
    auto again = drag->start();
    send(QEvent::MouseButtonRelease, QPoint(180, 170));
    EXPECT_TRUE(done.isReady());
    EXPECT_TRUE(again.isReady()) << "a second start joins the drag under way";
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(moves.back(), QPoint(130, 120));

    send(QEvent::MouseMove, QPoint(400, 400));
    EXPECT_EQ(widget.pos(), QPoint(130, 120)) << "the drag is over";
}

TEST_F(WindowDragTest, WithNoButtonDownOrAHiddenWindowThereIsNoDrag) {
    buttonDown = false;
    EXPECT_TRUE(drag->start().isReady());
    // The button is down again, so the hidden window alone must prevent the next drag.
    buttonDown = true;
    widget.hide();
    EXPECT_TRUE(drag->start().isReady());
    EXPECT_FALSE(drag->dragging());
    EXPECT_TRUE(moves.empty());
}

TEST_F(WindowDragTest, EndingTheDragOrItsOwnerCompletesIt) {
    auto ended = drag->start();
    drag->end();
    EXPECT_TRUE(ended.isReady());
    // Nothing moved, so this one entry is the unchanged position, reported when the drag ended.
    EXPECT_EQ(moves, std::vector<QPoint>{QPoint(100, 100)});

    auto dropped = drag->start();
    // Destroying the drag must complete its future too, or a coroutine awaiting it would never
    // resume.
    drag.reset();
    EXPECT_TRUE(dropped.isReady());
    test::spinEvents();
}

}  // namespace
}  // namespace kibbo
