/*
 * Checks how ClickThrough turns timed cursor polls into hover events and into the window's
 * ignore-mouse state. On each poll the cursor position is scaled to u and v, tested for opacity,
 * and the answer is compared with the last known state, so messages go out only on a change. Every
 * callback writes into one event list, which fixes the order of test, enter or exit, and ignore
 * message. Polls run only after start(), and the clock moves only when a test advances the loop.
 */
#include "app/pet_window/click_through.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using Events = std::vector<std::string>;
// At this size a pixel is 0.005 of a side, so x = 10 shows up as u = 0.05 and x = 160 as 0.80.
constexpr double kSide = 200;

// A 200 × 200 window whose pet is opaque at u in [0.7, 1] and v in [0.3, 1]: the
// right-hand side, so a mirrored test lands elsewhere than an unmirrored one.
struct Pointer {
    // First member, with clickThrough last, so the loop and the knobs exist before the object that
    // uses them and are destroyed after it.
    ManualLoop loop;
    std::optional<CursorInWindow> cursor = CursorInWindow{0, 0, kSide, kSide};
    bool mirrored = false;
    bool enabled = true;
    // Knobs: cursor() waits for the test; opaqueAt fails with this text.
    std::deque<Promise<std::optional<CursorInWindow>>> heldCursors;
    bool holdCursor = false;
    std::optional<std::string> opaqueFailure;
    int cursorQueries = 0;
    Events events;

    ClickThrough clickThrough{ClickThrough::Parts{
        .cursor =
            [this] {
                // Counted before the reply is held, so unanswered queries are included.
                ++cursorQueries;
                if (holdCursor) {
                    heldCursors.emplace_back();
                    return heldCursors.back().future();
                }
                return readyFuture(cursor);
            },
        .setIgnoresMouse =
            [this](bool ignore) { events.push_back(ignore ? "ignore true" : "ignore false"); },
        .opaqueAt =
            [this](double u, double v) {
                char text[32];
                std::snprintf(text, sizeof text, "test %.2f %.2f", u, v);
                // Recorded before a failure is returned, so a failed test still shows that the
                // poll got this far. Mirroring is already applied to the u written here.
                events.push_back(text);
                if (opaqueFailure) {
                    return test::failWith<bool>(*opaqueFailure);
                }
                return readyFuture(u >= 0.7 && u <= 1 && v >= 0.3 && v <= 1);
            },
        .mirrored = [this] { return mirrored; },
        .enabled = [this] { return enabled; },
        .onEnter = [this] { events.push_back("enter"); },
        .onExit = [this] { events.push_back("exit"); },
    }};

    // One interval makes one poll, provided start() was called and no earlier poll is still open.
    // The position stays set for later polls.
    void pollAt(double x, double y) {
        cursor = CursorInWindow{x, y, kSide, kSide};
        loop.advance(ClickThrough::kInterval);
    }
};

struct Step {
    // Only poll and lost move the clock. hide, show and mirror just set a flag that a later poll
    // reads, while hold and release call ClickThrough directly and can send a message without any
    // poll. x and y count for poll alone.
    enum Kind { poll, hold, release, hide, show, mirror, lost } kind;
    double x = 0;
    double y = 0;
};

struct PollCase {
    const char* name;
    std::vector<Step> steps;
    Events events;
};

class ClickThroughPolls : public testing::TestWithParam<PollCase> {};

TEST_P(ClickThroughPolls, SendTheIgnoreStateOnlyOnAChangeAndTellEnterAndExitOnce) {
    // Built anew for each row, so no hover or ignore state is carried over from another case.
    Pointer p;
    p.clickThrough.start();
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::poll:
                p.pollAt(step.x, step.y);
                break;
            case Step::hold:
                p.clickThrough.hold();
                break;
            case Step::release:
                p.clickThrough.release();
                break;
            case Step::hide:
                p.enabled = false;
                break;
            case Step::show:
                p.enabled = true;
                break;
            case Step::mirror:
                p.mirrored = true;
                break;
            case Step::lost:
                // An empty cursor means the pointer's position is unknown, which differs from a
                // position outside the window: it causes neither a test nor an exit.
                p.cursor.reset();
                p.loop.advance(ClickThrough::kInterval);
                break;
        }
    }
    EXPECT_EQ(p.events, GetParam().events);
}

// In OntoAndOffThePet, (160, 100) becomes u 0.80, v 0.50 and is opaque: enter, then "ignore
// false". (160, 120) is tested too but changes nothing. Mirrored, x = 40 gives u 0.20 and is
// tested at 1 - 0.20 = 0.80. Holds are counted: after two, one release is not enough to resume
// polling, and surplus releases do not make the next hold ineffective. x = 200 is already outside
// a 200-wide window, so it ends the hover without a test. Hiding sends only "exit", so the enter
// after showing needs no ignore message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickThroughPolls,
    testing::Values(
        PollCase{"TransparentCornerIgnoresTheMouseAndTellsNobody",
                 {{Step::poll, 10, 10}, {Step::poll, 12, 10}},
                 {"test 0.05 0.05", "ignore true", "test 0.06 0.05"}},
        PollCase{"OntoAndOffThePet",
                 {{Step::poll, 10, 10},
                  {Step::poll, 160, 100},
                  {Step::poll, 160, 120},
                  {Step::poll, 10, 10}},
                 {"test 0.05 0.05", "ignore true", "test 0.80 0.50", "enter", "ignore false",
                  "test 0.80 0.60", "test 0.05 0.05", "exit", "ignore true"}},
        PollCase{
            "MirroredTestsTheOtherSide",
            {{Step::mirror}, {Step::poll, 40, 100}, {Step::poll, 160, 100}},
            {"test 0.80 0.50", "enter", "ignore false", "test 0.20 0.50", "exit", "ignore true"}},
        PollCase{"HeldPollsAreSkippedAndTheNextAfterReleaseRestoresTheState",
                 {{Step::poll, 10, 10},
                  {Step::hold},
                  {Step::hold},
                  {Step::poll, 10, 10},
                  {Step::release},
                  {Step::poll, 10, 10},
                  {Step::release},
                  {Step::release},  // never below none
                  {Step::poll, 10, 10},
                  {Step::hold},
                  {Step::release},
                  {Step::poll, 10, 10}},
                 {"test 0.05 0.05", "ignore true", "ignore false", "test 0.05 0.05", "ignore true",
                  "ignore false", "test 0.05 0.05", "ignore true"}},
        PollCase{"AHoldKeepsTheHover",
                 {{Step::poll, 160, 100}, {Step::hold}, {Step::release}, {Step::poll, 160, 100}},
                 {"test 0.80 0.50", "enter", "ignore false", "test 0.80 0.50"}},
        PollCase{"TheRightAndBottomEdgesAreOutside",
                 {{Step::poll, 160, 100}, {Step::poll, 200, 100}, {Step::poll, 100, 200}},
                 {"test 0.80 0.50", "enter", "ignore false", "exit", "ignore true"}},
        PollCase{"OutsideTheWindowIsNeverTested",
                 {{Step::poll, -1, 100}, {Step::poll, 100, -0.5}},
                 {"ignore true"}},
        PollCase{"HidingWithThePointerOnThePetEndsTheHoverOnce",
                 {{Step::poll, 160, 100},
                  {Step::hide},
                  {Step::poll, 160, 100},
                  {Step::poll, 160, 100},
                  {Step::show},
                  {Step::poll, 160, 100}},
                 {"test 0.80 0.50", "enter", "ignore false", "exit", "test 0.80 0.50", "enter"}},
        PollCase{"NoPointerLeavesEverythingAsItWas",
                 {{Step::poll, 160, 100}, {Step::lost}, {Step::poll, 160, 100}},
                 {"test 0.80 0.50", "enter", "ignore false", "test 0.80 0.50"}}),
    [](const testing::TestParamInfo<PollCase>& info) { return info.param.name; });

TEST(ClickThrough, OnePollAtATimeAndAHoldDuringItChangesNothing) {
    Pointer p;
    p.holdCursor = true;
    p.clickThrough.start();
    // Three ticks fall due, but the first poll still waits for its cursor, so the other two must
    // not start one of their own.
    p.loop.advance(ClickThrough::kInterval * 3);
    EXPECT_EQ(p.cursorQueries, 1) << "ticks while a poll is in flight are skipped";
    ASSERT_EQ(p.heldCursors.size(), 1u);

    p.clickThrough.hold();
    // Transparent at (10, 10): without the hold this reply would lead to a test and "ignore true",
    // undoing the message the hold has just sent.
    p.heldCursors.front().complete(CursorInWindow{10, 10, kSide, kSide});
    // Removed only after completion, so front() is the next query's promise further down.
    p.heldCursors.pop_front();
    p.loop.flush();
    EXPECT_EQ(p.events, (Events{"ignore false"})) << "only the hold's own message";
    // A poll whose result is dropped must still clear the in-flight mark, or every later tick
    // would be skipped.
    EXPECT_FALSE(p.clickThrough.polling());

    // Disabled while the pointer query was out: nothing either.
    p.clickThrough.release();
    p.loop.advance(ClickThrough::kInterval);
    ASSERT_EQ(p.heldCursors.size(), 1u);
    p.enabled = false;
    p.heldCursors.front().complete(CursorInWindow{160, 100, kSide, kSide});
    p.loop.flush();
    // The opacity test still runs, but its opaque answer is not acted on: no enter follows and
    // inside() stays false.
    EXPECT_EQ(p.events, (Events{"ignore false", "test 0.80 0.50"}));
    EXPECT_FALSE(p.clickThrough.inside());
}

TEST(ClickThrough, OnlyTheFirstFailureIsLoggedAndPollingGoesOn) {
    Pointer p;
    LogCapture log;
    // The text becomes the failure of each opacity test until it is reset, so the first two polls
    // fail and the third succeeds.
    p.opaqueFailure = "no_clip";
    p.clickThrough.start();
    p.pollAt(160, 100);
    p.pollAt(160, 100);
    p.opaqueFailure.reset();
    p.pollAt(160, 100);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"kibbo.pet_window: click-through poll failed: no_clip"}));
    // The failed polls send neither hover nor ignore messages, so the first good one still counts
    // as a change and reports enter.
    EXPECT_EQ(p.events, (Events{"test 0.80 0.50", "test 0.80 0.50", "test 0.80 0.50", "enter",
                                "ignore false"}));
}

TEST(ClickThrough, StopTakesClicksEndsTheHoverAndPollsNoMore) {
    Pointer p;
    p.clickThrough.start();
    p.clickThrough.start();  // once is enough
    p.pollAt(160, 100);
    p.pollAt(10, 10);
    // Ends on the pet, so the last message sent was "ignore false". Stopping therefore has only
    // the hover left to end.
    p.pollAt(160, 100);
    p.events.clear();
    p.clickThrough.stop();
    EXPECT_EQ(p.events, (Events{"exit"})) << "already taking clicks: nothing sent";
    p.pollAt(10, 10);
    EXPECT_EQ(p.events, (Events{"exit"}));
    // Three polls before stop() and none after it. A second timer from the repeated start() would
    // have raised the count.
    EXPECT_EQ(p.cursorQueries, 3);
}

}  // namespace
}  // namespace kibbo
