#include "platform/pointer_watch.h"

#include "qt_test_support.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

class PointerWatchTest : public testing::Test {
  protected:
    PointerWatchTest() {
        window.setGeometry(100, 100, 50, 50);
        window.show();
        watch.attach();
    }

    void send(QEvent&& event) { QCoreApplication::sendEvent(window.windowHandle(), &event); }
    void enter(QPoint at) { send(QEnterEvent(QPointF(), QPointF(), QPointF(at))); }
    void move(QPoint at) {
        send(QMouseEvent(QEvent::MouseMove, QPointF(), QPointF(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier));
    }

    std::chrono::steady_clock::time_point now{};
    QWidget window;
    PointerWatch watch{window, [this] { return now; }};
};

TEST_F(PointerWatchTest, KnowsThePointerFromTheWindowsEventsUntilItLeaves) {
    EXPECT_EQ(watch.position(), std::nullopt);  // nothing seen yet
    enter({110, 120});
    EXPECT_EQ(watch.position(), QPoint(110, 120));
    move({130, 125});
    EXPECT_EQ(watch.position(), QPoint(130, 125));
    send(QEvent(QEvent::Leave));
    EXPECT_EQ(watch.position(), std::nullopt);

    enter({110, 120});
    watch.forget();  // the window starts passing the mouse through
    EXPECT_EQ(watch.position(), std::nullopt);
}

// A resting pointer sends nothing: the record goes stale, and the server's answer either
// renews it or, when it disagrees (a leave was lost), drops it until the next event.
TEST_F(PointerWatchTest, TheServerRenewsOrDropsAStaleRecord) {
    enter({110, 120});
    now += PointerWatch::kTrusted - 1ms;
    EXPECT_EQ(watch.position(), QPoint(110, 120));
    now += 1ms;
    EXPECT_EQ(watch.position(), std::nullopt);
    watch.checked({110, 120});
    now += PointerWatch::kTrusted - 1ms;
    EXPECT_EQ(watch.position(), QPoint(110, 120));

    now += 1ms;
    watch.checked({400, 20});
    EXPECT_EQ(watch.position(), std::nullopt);
    watch.checked({110, 120});  // agreeing with a dropped record does not bring it back
    EXPECT_EQ(watch.position(), std::nullopt);
    move({111, 121});
    EXPECT_EQ(watch.position(), QPoint(111, 121));
}

}  // namespace
}  // namespace kibbo
