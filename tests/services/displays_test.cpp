/*
 * Checks which display's usable area is chosen for a window, using a fake display list with
 * settable failures. The window's centre decides; when no listed area holds it, the primary
 * display is asked. A failure at either step becomes an empty result and a log line. Each test
 * sets up the fake first, calls displayWorkArea and flushes the loop before reading the future.
 */
#include "services/displays.h"

#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// Two displays side by side with a top panel; failures on demand.
class FakeDisplays final : public Displays {
  public:
    std::vector<Display> displays;
    // Left unset, it makes primaryDisplay fail, while allDisplays fails only through `failAll`.
    std::optional<Display> primary;
    bool failAll = false;

    Future<std::vector<Display>> allDisplays() override {
        if (failAll) {
            return failedFuture<std::vector<Display>>(
                std::make_exception_ptr(std::runtime_error("no screens")));
        }
        return readyFuture(displays);
    }
    Future<Display> primaryDisplay() override {
        if (!primary) {
            return failedFuture<Display>(
                std::make_exception_ptr(std::runtime_error("there is no display")));
        }
        return readyFuture(*primary);
    }
    Future<Point> cursorPosition() override { return readyFuture(Point{}); }
};

// Rectangles are x, y, width, height. The left display loses 30 at the top, so its usable y runs
// from 30 to 1080; the right one loses 40 at the bottom and ends at 984.
const Display kLeft{"left", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 1};
const Display kRight{"right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 1};

struct AreaCase {
    std::string name;
    Rect window;
    std::optional<Rect> area;
};

class DisplayWorkArea : public ::testing::TestWithParam<AreaCase> {
  protected:
    ManualLoop _loop;
    FakeDisplays _displays;
};

TEST_P(DisplayWorkArea, IsTheOneHoldingTheCentre) {
    const AreaCase& c = GetParam();
    _displays.displays = {kLeft, kRight};
    // The right display is primary, so a fallback can be told apart from a match on the left one.
    _displays.primary = kRight;
    auto area = displayWorkArea(_displays, c.window);
    _loop.flush();
    ASSERT_TRUE(area.isReady());
    EXPECT_EQ(area.value(), c.area);
}

// Centres are position plus half the size. 1820 + 100 = 1920 falls on the right display and 1819 +
// 100 = 1919 on the left. The panel case has its centre at y = -90 + 100 = 10, above the usable
// 30, and the last case lies at (-800, 2100). The names end up in test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Centres, DisplayWorkArea,
    ::testing::Values(
        AreaCase{"OnTheFirst", {100, 500, 200, 200}, kLeft.visibleFrame},
        AreaCase{"OnTheSecond", {2500, 500, 200, 200}, kRight.visibleFrame},
        // A centre on the shared edge x = 1920 belongs to the right display.
        AreaCase{"LeftEdgeCountsIn", {1820, 500, 200, 200}, kRight.visibleFrame},
        AreaCase{"RightEdgeCountsOut", {1819, 500, 200, 200}, kLeft.visibleFrame},
        // Over the first display's top panel: outside every work area, so the primary's.
        AreaCase{"OverThePanelFallsToPrimary", {100, -90, 200, 200}, kRight.visibleFrame},
        AreaCase{"OffEveryDisplayFallsToPrimary", {-900, 2000, 200, 200}, kRight.visibleFrame}),
    [](const auto& info) { return info.param.name; });

TEST(DisplayWorkAreaEdges, ADisplayWithoutVisibleSizeCountsWhole) {
    ManualLoop loop;
    FakeDisplays displays;
    // The visible frame is empty, so the full frame is used. No primary is set, which means the
    // result cannot come from the fallback.
    displays.displays = {Display{"bare", {0, 0, 800, 600}, {}, 1}};
    auto area = displayWorkArea(displays, {100, 100, 50, 50});
    loop.flush();
    EXPECT_EQ(area.value(), (Rect{0, 0, 800, 600}));
}

TEST(DisplayWorkAreaEdges, NoDisplaysListedUsesThePrimary) {
    ManualLoop loop;
    FakeDisplays displays;
    displays.primary = kLeft;
    auto area = displayWorkArea(displays, {100, 100, 50, 50});
    loop.flush();
    EXPECT_EQ(area.value(), kLeft.visibleFrame);
}

struct FailureCase {
    std::string name;
    bool failAll;
    std::string line;
};

class DisplayWorkAreaFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DisplayWorkAreaFailure, IsNullAndLogged) {
    ManualLoop loop;
    LogCapture log;
    FakeDisplays displays;
    displays.failAll = GetParam().failAll;  // else: no display holds it and no primary
    auto area = displayWorkArea(displays, {100, 100, 50, 50});
    loop.flush();
    ASSERT_TRUE(area.isReady());
    // The future completes with an empty value; had it failed, value() would throw here.
    EXPECT_EQ(area.value(), std::nullopt);
    // Comparing the whole list also checks that the failure is logged exactly once.
    EXPECT_EQ(log.linesOf("kibbo.displays"), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DisplayWorkAreaFailure,
    ::testing::Values(FailureCase{"ListFails", true,
                                  "kibbo.displays: work area unavailable: no screens"},
                      FailureCase{"PrimaryFails", false,
                                  "kibbo.displays: work area unavailable: there is no display"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo
