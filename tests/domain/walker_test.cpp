/*
 * Checks the pet window's walk along the screen: where Walker::start places the window and which
 * way it heads, and how step moves it, turns it at the edges and ends it when its time is used up.
 * The first table covers the geometry of the start; the second sets a walker's fields directly and
 * steps it until step returns false, with expected ends worked out from a speed of 90 px per
 * second.
 */
#include "domain/walker.h"

#include <gtest/gtest.h>

#include <string>

namespace kibbo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct StartCase {
    std::string name;
    double windowLeft;
    double windowWidth;
    double areaLeft;
    double areaRight;
    double minX;
    double maxX;
    double x;
    Facing facing;
};

class WalkerStart : public ::testing::TestWithParam<StartCase> {};

// x is the window's left edge, so its range runs from areaLeft to areaRight less the window's
// width: an area of 0 to 1000 and a width of 200 give 0 to 800. A start outside is pulled to the
// nearer end, and the side with more room sets the direction, with a tie going right. A window
// wider than the area gets maxX below minX and is not moved.
TEST_P(WalkerStart, PlacesAndHeadsTheWindow) {
    const StartCase& c = GetParam();
    const Walker w = Walker::start(c.windowLeft, c.windowLeft + c.windowWidth, c.areaLeft,
                                   c.areaRight, seconds(10));
    EXPECT_DOUBLE_EQ(w.minX, c.minX);
    EXPECT_DOUBLE_EQ(w.maxX, c.maxX);
    EXPECT_DOUBLE_EQ(w.x, c.x);
    EXPECT_EQ(w.facing, c.facing);
    EXPECT_EQ(w.remaining, seconds(10));
    EXPECT_DOUBLE_EQ(w.speed, 90);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, WalkerStart,
    ::testing::Values(
        // 700 px of room to the right against 100 to the left.
        StartCase{"HundredFromLeftEdge", 100, 200, 0, 1000, 0, 800, 100, Facing::right},
        StartCase{"ExactMiddleGoesRight", 400, 200, 0, 1000, 0, 800, 400, Facing::right},
        StartCase{"NearRightEdgeGoesLeft", 700, 200, 0, 1000, 0, 800, 700, Facing::left},
        StartCase{"PartlyOutsideLeftStartsAtLeftEdge", -50, 200, 0, 1000, 0, 800, 0, Facing::right},
        StartCase{"PartlyOutsideRightStartsAtMaxX", 900, 200, 0, 1000, 0, 800, 800, Facing::left},
        StartCase{"SecondDisplayOffset", 2020, 200, 1920, 3840, 1920, 3640, 2020, Facing::right},
        StartCase{"WiderThanAreaStaysWhereItStands", -50, 400, 0, 300, 0, -100, -50, Facing::right},
        StartCase{"ExactlyAsWideAsArea", 0, 300, 0, 300, 0, 0, 0, Facing::right}),
    [](const auto& info) { return info.param.name; });

struct StepCase {
    std::string name;
    double minX;
    double maxX;
    double x;
    Facing facing;
    milliseconds duration;
    milliseconds tick;  // the walk advances in steps of this length until done
    double endX;
    Facing endFacing;
    int turns;  // direction changes seen between steps; -1: not checked
};

class WalkerSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(WalkerSteps, EndsWhereTheDistanceLeadsIt) {
    const StepCase& c = GetParam();
    // The speed keeps its default, on which the expected ends rest.
    Walker w;
    w.minX = c.minX;
    w.maxX = c.maxX;
    w.x = c.x;
    w.facing = c.facing;
    w.remaining = c.duration;
    int turns = 0;
    int steps = 0;
    Facing last = w.facing;
    while (w.step(c.tick)) {
        // The bounds include the start, so for the window that is too wide (0, -100, start -50)
        // both become -50 and it may not move at all.
        ASSERT_GE(w.x, std::min(c.minX, c.x));
        ASSERT_LE(w.x, std::max(c.maxX, c.x));
        turns += w.facing != last ? 1 : 0;
        last = w.facing;
        // Stops the test if a walk never ends.
        ASSERT_LT(++steps, 100000);
    }
    // The step that finishes the walk returns false and skips the loop body, so a turn made in it
    // is counted here.
    turns += w.facing != last ? 1 : 0;
    EXPECT_TRUE(w.done());
    EXPECT_NEAR(w.x, c.endX, 1e-6);
    EXPECT_EQ(w.facing, c.endFacing);
    if (c.turns >= 0) {
        EXPECT_EQ(turns, c.turns);
    }
    EXPECT_FALSE(w.step(c.tick)) << "a finished walk stays finished";
}

// LeftwardsTurnsAtMinX: 2 s cover 180 px, 50 down to 100 and 130 back up to 230. In
// FifteenSecondsInOneStep both turns fall within one step and the facing ends as it began, so
// comparing between steps can't see them.
INSTANTIATE_TEST_SUITE_P(Walks, WalkerSteps,
                         ::testing::Values(
                             // 15 s cover 1350 px: 500 to maxX, 600 back to minX, 250 out again.
                             StepCase{"FifteenSecondsTwoTurns", 0, 600, 100, Facing::right,
                                      seconds(15), milliseconds(33), 250, Facing::right, 2},
                             StepCase{"FifteenSecondsInOneStep", 0, 600, 100, Facing::right,
                                      seconds(15), seconds(15), 250, Facing::right, -1},
                             StepCase{"OneStepLongerThanTheWalkUsesOnlyTheRest", 0, 600, 100,
                                      Facing::right, seconds(1), seconds(5), 190, Facing::right, 0},
                             StepCase{"ReachingTheEdgeExactlyDoesNotTurn", 0, 600, 510,
                                      Facing::right, seconds(1), milliseconds(250), 600,
                                      Facing::right, 0},
                             StepCase{"LeftwardsTurnsAtMinX", 100, 700, 150, Facing::left,
                                      seconds(2), milliseconds(33), 230, Facing::right, 1},
                             StepCase{"WiderThanAreaDoesNotMove", 0, -100, -50, Facing::right,
                                      seconds(3), milliseconds(33), -50, Facing::right, 0}),
                         [](const auto& info) { return info.param.name; });

// Here maxX is -100 and x starts above it at 0, yet x stays put while the time runs down as usual.
TEST(Walker, WiderThanAreaStillRunsItsFullTime) {
    Walker w = Walker::start(0, 400, 0, 300, seconds(1));
    EXPECT_TRUE(w.step(milliseconds(999)));
    EXPECT_EQ(w.remaining, milliseconds(1));
    EXPECT_FALSE(w.step(milliseconds(1)));
    EXPECT_DOUBLE_EQ(w.x, 0);
}

}  // namespace
}  // namespace kibbo
