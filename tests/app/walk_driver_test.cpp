/*
 * Runs WalkDriver against a fake window and a hand-driven loop, so walks of many seconds take no
 * real time and each tick can be checked. A walk first reads the window's frame, then asks for the
 * work area around that frame, and only then begins to tick. The fixture can hold back either
 * answer, which lets a test stop or replace a walk between those steps. A walk is judged by its
 * future (true if it ran its time, false if it was ended or never began), by the recorded moves
 * and by what the listener heard. Futures and timers make progress only when the loop is flushed
 * or advanced.
 */
#include "app/pet_window/walk_driver.h"

#include "core/async/manual_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Records moves; bounds() answers at once, or waits for the test when `hold` is set.
class FakeMover final : public WindowMover {
  public:
    // moveTo() leaves this untouched, so a test that wants a second walk to begin where the first
    // one got to must copy the last move in here.
    Rect frame;
    bool hold = false;
    bool fail = false;
    // One promise for each held bounds() call, in call order, so held[0] belongs to the older
    // walk. They stay alive here because dropping the last copy of a pending promise would fail
    // its future.
    std::vector<Promise<Rect>> held;
    std::vector<Point> moves;

    // `fail` wins over `hold`. The error travels inside the future instead of being thrown out of
    // this call, so it reaches the walk at the point where it reads the frame.
    Future<Rect> bounds() override {
        if (fail) {
            return failedFuture<Rect>(std::make_exception_ptr(std::runtime_error("no frame")));
        }
        if (hold) {
            held.emplace_back();
            return held.back().future();
        }
        return readyFuture(frame);
    }
    void moveTo(Point topLeft) override { moves.push_back(topLeft); }
    void setBounds(Rect r) override { frame = r; }
};

class WalkDriverTest : public ::testing::Test {
  protected:
    // Gives the same `area` whatever frame is asked about. An empty optional is a normal answer,
    // meaning there is no work area, and is not an error.
    Future<std::optional<Rect>> workAreaOf(Rect) {
        if (holdArea) {
            heldAreas.emplace_back();
            return heldAreas.back().future();
        }
        return readyFuture(area);
    }

    // Starts a walk and lets it read the frame and the work area.
    Future<bool> startWalk(Duration d) {
        Future<bool> f = driver.walk(d);
        // The answers come back through the loop, so the walk gets past its two reads only here.
        // Virtual time stands still, so the first tick is still to come.
        loop.flush();
        return f;
    }

    // Declaration order matters from here on: the driver is given the loop and the mover, and its
    // callbacks read the fields above it. Destruction runs in reverse, so the subscription goes
    // before the driver, and the driver before the mover and the loop.
    ManualLoop loop;
    FakeMover mover;
    std::optional<Rect> area = Rect{0, 0, 1000, 700};
    bool holdArea = false;
    std::vector<Promise<std::optional<Rect>>> heldAreas;
    Facing natural = Facing::right;
    Duration clockShift{0};  // added to the loop's steady clock: a stall seen by the ticks
    // Ticks are scheduled by the loop but measure time with the clock passed last. Raising
    // clockShift makes the two disagree, as if the loop had been blocked while real time went on.
    WalkDriver driver{mover, [this] { return natural; },
                      [this](Rect frame) { return workAreaOf(frame); }, loop,
                      [this] { return loop.steadyNow() + clockShift; }};

    // What every notification saw: the walk's direction, or none once it ended.
    std::vector<std::optional<Facing>> heard;
    // Virtual time of the latest notification that found no walk running; -1 means none has come.
    Duration endedAt{-1};
    // facing() and walking() are read inside the notification, so the driver has to update its
    // state before it tells its listeners.
    Subscription listening = driver.addListener([this] {
        heard.push_back(driver.facing());
        if (!driver.walking()) {
            endedAt = loop.elapsed();
        }
    });
};

struct WalkCase {
    std::string name;
    Rect area;
    // The room on both sides decides the first direction. In an area 1000 wide a 200 wide window
    // can have its left edge from 0 to 800: 400 is the exact middle and goes right, 700 goes left.
    Rect frame;
    Duration duration;
    double firstX;
    // Follows from the duration, not from whole ticks: 30 ticks use 990 ms and the last one only
    // the 10 ms left, so 1 s from x = 100 ends at 100 + 89.1 + 0.9 = 190, not at 100 + 31 * 2.97.
    double endX;
    std::vector<std::optional<Facing>> heard;  // start, each turn, end
    milliseconds endsAt;                       // virtual time of the last tick
    int stallBeforeTick = 0;  // the loop stalls 2 s before this tick (1-based); 0: never
};

class WalkTiming : public WalkDriverTest, public ::testing::WithParamInterface<WalkCase> {};

constexpr auto R = Facing::right;
constexpr auto L = Facing::left;
// What facing() gives when no walk runs; it closes each list of expected notifications.
const std::optional<Facing> kEnd;

TEST_P(WalkTiming, MovesAlongTheWorkAreaAndEndsOnTime) {
    const WalkCase& c = GetParam();
    area = c.area;
    mover.frame = c.frame;
    Future<bool> walk = startWalk(c.duration);
    ASSERT_TRUE(driver.walking());
    if (c.stallBeforeTick > 0) {
        // Runs the ticks before the stalled one, 4 * 33 = 132 ms for tick 5. With the clock then
        // moved on by 2 s, that tick sees 2033 ms gone since the one before.
        loop.advance(WalkDriver::kTick * (c.stallBeforeTick - 1));
        clockShift = seconds(2);
    }
    // The extra time leaves room for the last tick, which falls after the duration, and would
    // bring out a second end or a late turn in `heard`.
    loop.advance(c.duration + seconds(3));

    ASSERT_TRUE(walk.isReady());
    EXPECT_TRUE(walk.value());
    EXPECT_FALSE(driver.walking());
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(endedAt, c.endsAt);
    // Must be an ASSERT, since front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(mover.moves.empty());
    EXPECT_NEAR(mover.moves.front().x, c.firstX, 1e-6);
    EXPECT_NEAR(mover.moves.back().x, c.endX, 1e-6);
    for (const Point& p : mover.moves) {
        ASSERT_EQ(p.y, c.frame.top()) << "the window keeps its top";
        // The frame's own left edge widens the range for windows that do not fit. A 400 wide
        // window at -50 in a 300 wide area gets min(0, -50) and max(-100, -50), so it may only
        // stay at -50.
        ASSERT_GE(p.x, std::min(c.area.left(), c.frame.left()));
        ASSERT_LE(p.x, std::max(c.area.right() - c.frame.width, c.frame.left()));
    }
    // Tick n is moves[n - 1], and the step is taken from the move before it, so a stalled tick has
    // to be 2 or later. With tick 5 counting 100 ms, 28 ordinary ticks add 924 ms, which makes
    // 1024 ms of walk after 29 ticks, or 957 ms of loop time.
    if (c.stallBeforeTick > 0) {
        const auto i = static_cast<std::size_t>(c.stallBeforeTick - 1);
        // 100 ms at 90 px/s, not 2 s.
        EXPECT_NEAR(mover.moves[i].x - mover.moves[i - 1].x, 9, 1e-6);
    }
}

// One tick is 33 ms, 2.97 px at 90 px/s; a walk ends on the first tick that uses up its
// time, so 1 s ends on tick 31 (1023 ms) and 15 s on tick 455 (15015 ms).
INSTANTIATE_TEST_SUITE_P(
    Examples, WalkTiming,
    ::testing::Values(
        WalkCase{"HundredFromLeftEdge",
                 {0, 0, 1000, 700},
                 {100, 250, 200, 200},
                 seconds(1),
                 102.97,
                 190,
                 {R, kEnd},
                 milliseconds(1023)},
        WalkCase{"ExactMiddleGoesRight",
                 {0, 0, 1000, 700},
                 {400, 250, 200, 200},
                 seconds(1),
                 402.97,
                 490,
                 {R, kEnd},
                 milliseconds(1023)},
        WalkCase{"NearRightEdgeGoesLeft",
                 {0, 0, 1000, 700},
                 {700, 250, 200, 200},
                 seconds(1),
                 697.03,
                 610,
                 {L, kEnd},
                 milliseconds(1023)},
        // 1350 px: 500 to maxX = 600, 600 back to the left edge, 250 out again.
        WalkCase{"FifteenSecondsTwoTurns",
                 {0, 0, 800, 600},
                 {100, 40, 200, 200},
                 seconds(15),
                 102.97,
                 250,
                 {R, L, R, kEnd},
                 milliseconds(15015)},
        WalkCase{"WiderThanTheWorkAreaStaysButRunsItsTime",
                 {0, 0, 300, 600},
                 {-50, 10, 400, 400},
                 seconds(1),
                 -50,
                 -50,
                 {R, kEnd},
                 milliseconds(1023)},
        WalkCase{"PartlyOutsideLeftStartsAtTheEdge",
                 {0, 0, 1000, 700},
                 {-50, 0, 200, 200},
                 seconds(1),
                 2.97,
                 90,
                 {R, kEnd},
                 milliseconds(1023)},
        WalkCase{"SecondDisplay",
                 {1920, 30, 1920, 1050},
                 {2000, 500, 200, 200},
                 seconds(1),
                 2002.97,
                 2090,
                 {R, kEnd},
                 milliseconds(1023)},
        // The stalled tick counts 100 ms; the walk then ends 2 ticks early in loop time.
        WalkCase{"TwoSecondStall",
                 {0, 0, 1000, 700},
                 {100, 250, 200, 200},
                 seconds(1),
                 102.97,
                 190,
                 {R, kEnd},
                 milliseconds(957),
                 5}),
    [](const auto& info) { return info.param.name; });

// The read that the walk is waiting for when stop() arrives.
enum class Await { frame, workArea };

class StopWhileStarting : public WalkDriverTest, public ::testing::WithParamInterface<Await> {};

// With stop() called before any ticking has begun, the answers that come later must not bring the
// walk back to life.
TEST_P(StopWhileStarting, YieldsFalseWithoutAWalker) {
    mover.frame = {100, 0, 200, 200};
    mover.hold = GetParam() == Await::frame;
    holdArea = GetParam() == Await::workArea;
    Future<bool> walk = startWalk(seconds(5));
    driver.stop();
    // Let the walk read on: first the frame (if held), then the work area (if held).
    mover.hold = false;
    holdArea = false;
    for (Promise<Rect>& p : mover.held) {
        p.complete(mover.frame);
    }
    // A walk that wrongly went on after its frame would ask for the work area during this flush
    // and get it at once, as holdArea is off again.
    loop.flush();
    for (Promise<std::optional<Rect>>& p : heldAreas) {
        p.complete(area);
    }
    // Longer than the 5 s walk, so a walker started by mistake would show up in the moves and in
    // `heard`.
    loop.advance(seconds(6));
    ASSERT_TRUE(walk.isReady());
    EXPECT_FALSE(walk.value());
    EXPECT_TRUE(heard.empty()) << "no walk started, so nothing was told";
    EXPECT_TRUE(mover.moves.empty());
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Awaits, StopWhileStarting,
                         ::testing::Values(Await::frame, Await::workArea), [](const auto& info) {
                             return std::string(info.param == Await::frame ? "Frame" : "WorkArea");
                         });

TEST_F(WalkDriverTest, StopEndsTheActiveWalkWithFalse) {
    mover.frame = {100, 0, 200, 200};
    Future<bool> walk = startWalk(seconds(5));
    // Exactly ten ticks of 33 ms, so the stop falls on a tick and the next would come at 363 ms.
    loop.advance(milliseconds(330));
    const std::size_t movesBefore = mover.moves.size();
    driver.stop();
    loop.advance(seconds(6));
    ASSERT_TRUE(walk.isReady());
    EXPECT_FALSE(walk.value());
    EXPECT_EQ(mover.moves.size(), movesBefore);
    EXPECT_EQ(heard, (std::vector<std::optional<Facing>>{R, kEnd}));
    EXPECT_EQ(endedAt, milliseconds(330));
}

TEST_F(WalkDriverTest, ANewerWalkEndsTheActiveOne) {
    mover.frame = {100, 0, 200, 200};
    Future<bool> first = startWalk(seconds(5));
    loop.advance(milliseconds(330));
    // The fake does not follow its moves, so the second walk is told where the first one left the
    // window.
    mover.frame = {mover.moves.back().x, 0, 200, 200};
    Future<bool> second = startWalk(seconds(1));
    loop.flush();
    ASSERT_TRUE(first.isReady());
    EXPECT_FALSE(first.value());
    // The walk still running is the second one; ending the first must not clear it.
    EXPECT_TRUE(driver.walking());
    loop.advance(seconds(2));
    EXPECT_TRUE(second.value());
}

TEST_F(WalkDriverTest, ANewerWalkCancelsOneStillStarting) {
    mover.frame = {100, 0, 200, 200};
    mover.hold = true;
    Future<bool> first = startWalk(seconds(5));
    Future<bool> second = startWalk(seconds(1));
    ASSERT_EQ(mover.held.size(), 2u);
    // The older walk's frame arrives last; it must not start a walker over the newer one.
    mover.held[1].complete(mover.frame);
    loop.flush();
    mover.held[0].complete(mover.frame);
    loop.advance(seconds(2));
    EXPECT_FALSE(first.value());
    EXPECT_TRUE(second.value());
    // One start and one end: the replaced walk was never announced, so it has no end to report
    // either.
    EXPECT_EQ(heard, (std::vector<std::optional<Facing>>{R, kEnd}));
}

TEST_F(WalkDriverTest, NoWorkAreaYieldsFalseAndNothingMoves) {
    mover.frame = {100, 0, 200, 200};
    // Unlike an unreadable frame, which fails the future, a missing work area makes the walk yield
    // false.
    area.reset();
    Future<bool> walk = startWalk(seconds(1));
    loop.flush();
    ASSERT_TRUE(walk.isReady());
    EXPECT_FALSE(walk.value());
    loop.advance(seconds(2));
    EXPECT_TRUE(mover.moves.empty());
    EXPECT_TRUE(heard.empty());
}

TEST_F(WalkDriverTest, AFrameThatCannotBeReadFailsTheWalk) {
    mover.fail = true;
    Future<bool> walk = startWalk(seconds(1));
    loop.flush();
    ASSERT_TRUE(walk.isReady());
    EXPECT_THROW(walk.value(), std::runtime_error);
    EXPECT_FALSE(driver.walking());
}

TEST_F(WalkDriverTest, AListenerThatStopsOnStartLeavesNoTicker) {
    mover.frame = {100, 0, 200, 200};
    // Calls stop() from inside the start notification, before the first tick. The check is needed
    // because stop() notifies again, this time with walking() false; without it the listener would
    // call stop() from that notification too.
    Subscription stopper = driver.addListener([this] {
        if (driver.walking()) {
            driver.stop();
        }
    });
    Future<bool> walk = startWalk(seconds(1));
    loop.flush();
    EXPECT_FALSE(walk.value());
    EXPECT_EQ(loop.pendingTimers(), 0u);
    EXPECT_TRUE(mover.moves.empty());
}

struct MirrorCase {
    std::string name;
    Facing natural;
    double windowLeft;  // 700 of 800 heads left, 100 heads right
    bool walk;
    bool mirrored;
};

class Mirrored : public WalkDriverTest, public ::testing::WithParamInterface<MirrorCase> {};

// The picture is flipped only while a walk heads the other way from the clip's natural facing. The
// last case has the same numbers as LeftClipWalkingRight and differs only in not walking.
TEST_P(Mirrored, WhenTheWalkHeadsAgainstTheClip) {
    const MirrorCase& c = GetParam();
    natural = c.natural;
    mover.frame = {c.windowLeft, 0, 200, 200};
    if (c.walk) {
        // The future is dropped on purpose of the check below: the walk goes on although nobody
        // holds its result.
        startWalk(seconds(1));
        ASSERT_TRUE(driver.walking());
    }
    EXPECT_EQ(driver.mirrored(), c.mirrored);
}

INSTANTIATE_TEST_SUITE_P(Facings, Mirrored,
                         ::testing::Values(MirrorCase{"RightClipWalkingLeft", R, 700, true, true},
                                           MirrorCase{"LeftClipWalkingLeft", L, 700, true, false},
                                           MirrorCase{"RightClipWalkingRight", R, 100, true, false},
                                           MirrorCase{"LeftClipWalkingRight", L, 100, true, true},
                                           MirrorCase{"NotWalking", L, 100, false, false}),
                         [](const auto& info) { return info.param.name; });

// The window at 700 walks left, so a right-facing clip is mirrored and a left-facing one is not.
// No time passes between the two checks, so the answer cannot have been stored when the walk
// began.
TEST_F(WalkDriverTest, MirroredAsksTheNaturalFacingEachTime) {
    mover.frame = {700, 0, 200, 200};
    startWalk(seconds(1));
    natural = Facing::right;
    EXPECT_TRUE(driver.mirrored());
    natural = Facing::left;  // the pet changed under the walk
    EXPECT_FALSE(driver.mirrored());
}

}  // namespace
}  // namespace kibbo
