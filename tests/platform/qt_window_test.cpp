/*
 * Drives a window wrapper over real Qt widgets through its life: options, showing, moving,
 * minimising, dragging and closing. Most tests begin with openPetLike(), which applies options and
 * runs a coroutine of further settings while the window is hidden; they then show it, act and spin
 * the event loop. What happened is read from three shared records: steps, events and
 * destroyedCalls. openPetLike() also turns on close prevention, so the test of a real close sets
 * its window up without it.
 */
#include "platform/qt_window.h"

#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <QCloseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace kibbo {
namespace {

// Each setting is awaited in turn, so "ready done" is recorded only after all three have finished.
// The coroutine may suspend, so what both pointers refer to must outlive it; here they are fixture
// members.
Future<void> noteReady(std::vector<std::string>* steps, QtWindow* window) {
    steps->push_back(window->widget()->isVisible() ? "ready while shown" : "ready while hidden");
    co_await window->setFrameless();
    co_await window->setAlwaysOnTop(true);
    co_await window->setPreventClose(true);
    steps->push_back("ready done");
}

class QtWindowTest : public testing::Test {
  protected:
    // Declared before the window so that it exists first and is destroyed last.
    QtLoop loop;
    int destroyedCalls = 0;
    QtWindow window{[this] { ++destroyedCalls; }};
    // Focus events come and go with showing on every platform; the tests watch the rest.
    std::vector<WindowEvent> events;
    Subscription listening = window.listen([this](WindowEvent e) {
        if (e != WindowEvent::focus) {
            events.push_back(e);
        }
    });

    void openPetLike() {
        WindowOptions o;
        o.size = Size{200, 200};
        o.transparentBackground = true;
        o.skipTaskbar = true;
        o.hiddenTitleBar = true;
        o.title = "kibbo pet";
        auto ready = window.waitUntilReadyToShow(o, [this] { return noteReady(&steps, &window); });
        ASSERT_TRUE(test::spinUntil([&] { return ready.isReady(); }));
        // Throws if the setup failed, so the failure shows here and not in a later check.
        ready.value();
    }
    std::vector<std::string> steps;
};

TEST_F(QtWindowTest, OptionsApplyBeforeTheReadySettingsAndTheWindowStaysHidden) {
    openPetLike();
    EXPECT_EQ(steps, (std::vector<std::string>{"ready while hidden", "ready done"}));
    QWidget* w = window.widget();
    EXPECT_EQ(window.title(), "kibbo pet");
    EXPECT_EQ(w->windowTitle(), "kibbo pet");
    EXPECT_EQ(w->size(), QSize(200, 200));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    Qt::WindowFlags f = w->windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is one value in the mask's bits, not a set of flags, so it is compared
    // whole: Qt::SplashScreen also contains every bit of Qt::Tool.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool) << "kept out of the task bar";
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(window.readyToShow().isReady());
}

TEST_F(QtWindowTest, AlwaysOnTopChangesOnAVisibleWindowWithoutHidingIt) {
    openPetLike();
    window.show();
    // The native window is sure to exist only once the widget has been shown, so the handle is
    // read after show().
    QWindow* handle = window.widget()->windowHandle();
    ASSERT_NE(handle, nullptr);
    window.setAlwaysOnTop(false);
    // QWidget::setWindowFlags would hide a visible widget; staying visible with the same handle
    // shows that the flag changed in place.
    EXPECT_TRUE(window.widget()->isVisible());
    EXPECT_EQ(window.widget()->windowHandle(), handle) << "the native window was re-created";
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(QtWindowTest, APreventedCloseOnlyRaisesTheEvent) {
    openPetLike();
    window.show();
    window.widget()->close();
    test::spinEvents();
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::close});
    EXPECT_FALSE(window.destroyed());
    EXPECT_EQ(destroyedCalls, 0);
}

TEST_F(QtWindowTest, AnAllowedCloseRaisesTheEventAndDestroysTheWindow) {
    WindowOptions o;
    o.title = "plain";
    // No callback, so close prevention is never turned on and the close below goes through.
    window.waitUntilReadyToShow(o, nullptr);
    window.show();
    window.widget()->close();
    ASSERT_TRUE(test::spinUntil([&] { return destroyedCalls == 1; }));
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::close});
    EXPECT_TRUE(window.destroyed());
    EXPECT_FALSE(window.widget()->isVisible());
    window.show();  // a destroyed window stays gone
    EXPECT_FALSE(window.widget()->isVisible());
    window.destroy();
    // Gives a second destroyed call, had one been queued, the chance to arrive before the count is
    // checked.
    test::spinEvents();
    EXPECT_EQ(destroyedCalls, 1);
}

TEST_F(QtWindowTest, TheFrameSetByTheBehaviourIsReportedAndKeptAcrossShow) {
    openPetLike();
    // The size differs from the 200 by 200 of the options, so a show() that applied those again
    // would be noticed.
    window.setFrame(QRect(300, 200, 250, 250));
    window.show();
    test::spinEvents();
    // frame() answers through a future and needs the loop; currentFrame() below answers at once.
    auto frame = window.frame();
    ASSERT_TRUE(test::spinUntil([&] { return frame.isReady(); }));
    EXPECT_EQ(frame.value(), (Rect{300, 200, 250, 250}));
    EXPECT_EQ(window.widget()->pos(), QPoint(300, 200));
    window.moveTo(QPoint(10, 20));
    EXPECT_EQ(window.currentFrame(), QRect(10, 20, 250, 250)) << "moveTo keeps the size";
}

TEST_F(QtWindowTest, MinimiseAndRestoreAreReported) {
    WindowOptions o;
    o.title = "library";
    window.waitUntilReadyToShow(o, nullptr);
    window.show();
    window.widget()->setWindowState(Qt::WindowMinimized);
    // Spinning between the two changes lets each be reported before the next one is made.
    test::spinEvents();
    window.widget()->setWindowState(Qt::WindowNoState);
    test::spinEvents();
    EXPECT_EQ(events, (std::vector<WindowEvent>{WindowEvent::minimise, WindowEvent::restore}));
}

TEST_F(QtWindowTest, WithoutX11TheMouseCannotPassThroughAndNothingBreaks) {
    openPetLike();
    window.show();
    // The offscreen platform is not X11, so the request is refused and the state stays false.
    EXPECT_FALSE(window.setIgnoresMouse(true));
    EXPECT_FALSE(window.ignoresMouse());
    window.widget()->resize(300, 300);  // re-applying the shape after a resize is a no-op
    test::spinEvents();
}

TEST_F(QtWindowTest, DraggingWithNoButtonDownEndsAtOnce) {
    openPetLike();
    window.show();
    auto drag = window.startDragging();
    // Checked without spinning: the future must be ready on return, since no button release will
    // come to end the drag.
    EXPECT_TRUE(drag.isReady());
}

TEST_F(QtWindowTest, ListenersCanBeRemoved) {
    openPetLike();
    window.show();
    // The close below would raise an event even though it is prevented, so an empty list shows
    // that the listener is gone.
    listening.cancel();
    window.widget()->close();
    test::spinEvents();
    EXPECT_TRUE(events.empty());
}

TEST(QtWindowListeners, ASubscriptionMayOutliveItsWindow) {
    QtLoop loop;
    // Declared outside the block so that the window is destroyed first.
    Subscription outliving;
    {
        QtWindow window{nullptr};
        outliving = window.listen([](WindowEvent) {});
    }
    outliving.cancel();  // the window is gone: nothing to remove, nothing touched
}

}  // namespace
}  // namespace kibbo
