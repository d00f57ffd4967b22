/*
 * Drives an AlphaClipPlayer through a fake channel handler and checks the order in which clips are
 * opened, made current, started and disposed. The fake plug-in, the frame-wait callback and the
 * player's listener append to one journal, so comparing a single vector proves the order across
 * all three. Time moves only when a test advances the ManualLoop, which lets the 500 ms limit on
 * the frame wait and the 100 ms end watch be checked to the millisecond. Tests change the fake's
 * tables and flags between advances to steer the next replies.
 */
#include "app/pet_window/alpha_clip_player.h"

#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::milliseconds;
using Journal = std::vector<std::string>;

// The plug-in's side: opens clips as textures 1, 2, ..., answers each clip's frame from
// a table, and writes what it was asked into the shared journal.
class FakePlugin {
  public:
    // The handler captures this, so the fake must stay at the address where it was built for as
    // long as calls can arrive.
    FakePlugin(MethodChannelRegistry& channels, Journal& journal)
        : _journal(journal), _channel(channels, kSeethruChannel) {
        _channel.setMethodCallHandler([this](MethodCall call) { return answer(call); });
    }

    std::set<std::string> unopenable;
    // Read with operator[], so a texture without an entry answers frame 0, which is never the end
    // of a 10-frame clip.
    std::map<std::int64_t, std::int64_t> frameOf;
    // An entry appears with the first ask, so empty() proves that no clip was asked. Indexing it
    // from a test also creates an entry, so check empty() before any such read.
    std::map<std::int64_t, int> frameAsks;
    bool failCurrentFrame = false;
    bool failDispose = false;
    // Knob: currentFrame replies wait here until the test answers them.
    bool holdCurrentFrame = false;
    // In order of asking, whatever the texture: the index is not an id.
    std::vector<Promise<MethodReply>> heldFrames;

  private:
    Future<MethodReply> answer(const MethodCall& call) {
        // Both reads have defaults because no method needs both: open carries no textureId, the
        // others no path.
        const std::string path = call.arguments.value("path", "");
        const std::int64_t id = call.arguments.value("textureId", std::int64_t{0});
        if (call.method == "open") {
            if (unopenable.contains(path)) {
                _journal.push_back("open " + path + " failed");
                return readyFuture(
                    MethodReply::error("open_failed", "cannot read kibmat: " + path));
            }
            // Counted only after the failure check, so a refused open uses up no number.
            const std::int64_t opened = ++_lastId;
            _journal.push_back("open " + path + " -> " + std::to_string(opened));
            return readyFuture(MethodReply::success(
                Json{{"textureId", opened}, {"width", 960}, {"height", 960}, {"frameCount", 10}}));
        }
        if (call.method == "play") {
            // The loop flag has no default here: a play call must carry it, or the read itself is
            // invalid.
            _journal.push_back("play " + std::to_string(id) +
                               (call.arguments["loop"].get<bool>() ? " looping" : " once"));
            return readyFuture(MethodReply::success());
        }
        if (call.method == "dispose") {
            // Written before the outcome is chosen, so a refused disposal still shows in the
            // journal.
            _journal.push_back("dispose " + std::to_string(id));
            return readyFuture(failDispose ? MethodReply::error("bad_args", "no")
                                           : MethodReply::success());
        }
        if (call.method == "currentFrame") {
            // Counted ahead of the failing and holding branches, so asks that fail or stay
            // unanswered are included.
            ++frameAsks[id];
            if (failCurrentFrame) {
                return readyFuture(MethodReply::error("no_clip", "unknown textureId"));
            }
            if (holdCurrentFrame) {
                heldFrames.emplace_back();
                return heldFrames.back().future();
            }
            return readyFuture(MethodReply::success(frameOf[id]));
        }
        return readyFuture(MethodReply::notImplemented());
    }

    Journal& _journal;
    MethodChannel _channel;
    std::int64_t _lastId = 0;
};

class AlphaClipPlayerTest : public testing::Test {
  protected:
    // Handed to the player as its wait for a drawn frame. With drawAtOnce off, each wait adds a
    // promise to frames, so frames[0] is the first wait that was held, not the first clip played.
    Future<void> nextFrameDrawn() {
        journal.push_back("frame wait");
        if (drawAtOnce) {
            return readyFuture();
        }
        frames.emplace_back();
        return frames.back().future();
    }

    // Flushing runs the work already due without moving the clock, so the caller sees the journal
    // as it stands at 0 ms after the call. Timers fire only on a later advance.
    Future<void> play(const std::string& file, bool loopIt, std::function<void()> onEnd = {}) {
        Future<void> f = player.play(file, loopIt, std::move(onEnd));
        loop.flush();
        return f;
    }

    std::function<void()> countEnds() {
        return [this] { ++ends; };
    }

    // Declaration order matters: members are destroyed from the bottom up, so the subscription
    // goes first, then the player, and only then the promises, plug-in, channels, journal and loop
    // they use.
    ManualLoop loop;
    Journal journal;
    MethodChannelRegistry channels;
    FakePlugin plugin{channels, journal};
    bool drawAtOnce = true;
    std::vector<Promise<void>> frames;
    int ends = 0;
    AlphaClipPlayer player{channels, [this] { return nextFrameDrawn(); }};
    // Looks up current() at the moment of the notification, so the journal proves what listeners
    // can already see, not merely that they were called.
    Subscription listening = player.addListener([this] {
        journal.push_back("current " + (player.current()
                                            ? std::to_string(player.current()->textureId())
                                            : std::string("none")));
    });
};

TEST_F(AlphaClipPlayerTest, TheNewTextureIsCurrentAndDrawnBeforeThePreviousIsDisposed) {
    play("a.kibmat", true).value();
    // Switched off only after the first clip is running, so the held wait belongs to the second
    // clip.
    drawAtOnce = false;
    journal.clear();

    Future<void> next = play("b.kibmat", false);
    EXPECT_EQ(journal, (Journal{"open b.kibmat -> 2", "current 2", "frame wait"}));
    EXPECT_FALSE(next.isReady());

    // Releases both remaining steps: clip 1 is disposed first, and clip 2 starts after that.
    frames[0].complete();
    loop.flush();
    EXPECT_EQ(journal, (Journal{"open b.kibmat -> 2", "current 2", "frame wait", "dispose 1",
                                "play 2 once"}));
    next.value();
}

TEST_F(AlphaClipPlayerTest, WithoutADrawnFrameThePreviousIsDisposedAfter500ms) {
    play("a.kibmat", true).value();
    drawAtOnce = false;
    journal.clear();

    Future<void> next = play("b.kibmat", true);
    // One millisecond short of the limit: clip 1 must still be there, and clip 2 must not have
    // started.
    loop.advance(milliseconds(499));
    EXPECT_EQ(journal, (Journal{"open b.kibmat -> 2", "current 2", "frame wait"}));
    loop.advance(milliseconds(1));
    EXPECT_EQ(journal, (Journal{"open b.kibmat -> 2", "current 2", "frame wait", "dispose 1",
                                "play 2 looping"}));
    next.value();
    // A frame drawn late changes nothing.
    frames[0].complete();
    // The wait has already been settled by the timeout. A second continuation would add another
    // dispose or play to the five entries.
    loop.runUntilIdle();
    EXPECT_EQ(journal.size(), 5u);
}

TEST_F(AlphaClipPlayerTest, AnOpenFailureKeepsThePreviousClipAndPropagates) {
    play("a.kibmat", false, countEnds()).value();
    plugin.unopenable.insert("broken.kibmat");
    journal.clear();

    // The failing open comes before any change of current, so the listener is not called and
    // texture 1 is not disposed.
    Future<void> failed = play("broken.kibmat", true);
    loop.runUntilIdle();
    EXPECT_THROW(failed.value(), MethodCallError);
    EXPECT_EQ(journal, (Journal{"open broken.kibmat failed"}));
    ASSERT_NE(player.current(), nullptr);
    EXPECT_EQ(player.current()->textureId(), 1);
    // Its end watch was cancelled by the attempt.
    plugin.frameOf[1] = 9;
    // Frame 9 is the last of 10, so a watch still alive would report the end at its first tick,
    // 100 ms in.
    loop.advance(milliseconds(1000));
    EXPECT_EQ(ends, 0);
}

struct EndRow {
    const char* name;
    // Zero-based: 9 is the last frame. 8 must not end the clip, while 12 must, so the test is "at
    // or past the last" and not equality.
    std::int64_t frame;  // of 10
    int ends;
};

class AlphaClipPlayerEnd : public AlphaClipPlayerTest,
                           public testing::WithParamInterface<EndRow> {};

TEST_P(AlphaClipPlayerEnd, OnEndComesOnceFromTheLastFrameOn) {
    play("a.kibmat", false, countEnds()).value();
    plugin.frameOf[1] = GetParam().frame;
    // At 99 ms nothing has been asked yet; the next millisecond brings the first ask, and its
    // answer alone decides the end.
    loop.advance(milliseconds(99));
    EXPECT_EQ(plugin.frameAsks[1], 0);
    loop.advance(milliseconds(1));
    EXPECT_EQ(ends, GetParam().ends);
    const int asks = plugin.frameAsks[1];
    loop.advance(milliseconds(1000));
    EXPECT_EQ(ends, GetParam().ends);
    // At frame 8 the clip has not ended and the watch may go on asking, so the count is compared
    // only for the rows that end.
    if (GetParam().ends == 1) {
        EXPECT_EQ(plugin.frameAsks[1], asks) << "the watch goes on after the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, AlphaClipPlayerEnd,
                         testing::Values(EndRow{"beforeTheLast", 8, 0}, EndRow{"last", 9, 1},
                                         EndRow{"beyondTheLast", 12, 1}),
                         [](const testing::TestParamInfo<EndRow>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return info.param.name;
                         });

TEST_F(AlphaClipPlayerTest, LoopingClipsAndClipsWithoutOnEndAreNotWatched) {
    play("a.kibmat", true, countEnds());
    plugin.frameOf[1] = 9;
    loop.advance(milliseconds(1000));
    play("b.kibmat", false);
    plugin.frameOf[2] = 9;
    loop.advance(milliseconds(1000));
    // Covers both clips at once: a looping clip is not asked although it has an onEnd, and a
    // one-shot clip is not asked because it has none.
    EXPECT_TRUE(plugin.frameAsks.empty());
    EXPECT_EQ(ends, 0);
}

TEST_F(AlphaClipPlayerTest, APlayDuringAWatchedClipCancelsItsWatch) {
    int firstEnds = 0;
    play("a.kibmat", false, [&] { ++firstEnds; });
    // Without an entry in frameOf the clip answers 0, so the ticks ask but find no end, and the
    // watch is still running when the next play comes.
    loop.advance(milliseconds(300));
    const int asks = plugin.frameAsks[1];
    EXPECT_GT(asks, 0);

    play("b.kibmat", false, countEnds());
    // Puts the replaced clip on its last frame, so a leftover watch would show twice: as a further
    // ask and as a call of firstEnds.
    plugin.frameOf[1] = 9;
    loop.advance(milliseconds(1000));
    EXPECT_EQ(plugin.frameAsks[1], asks);
    EXPECT_EQ(firstEnds, 0);

    plugin.frameOf[2] = 9;
    loop.advance(milliseconds(100));
    EXPECT_EQ(ends, 1);
}

TEST_F(AlphaClipPlayerTest, AnEndSeenAfterTheClipWasReplacedIsIgnored) {
    int firstEnds = 0;
    play("a.kibmat", false, [&] { ++firstEnds; });
    plugin.holdCurrentFrame = true;
    // The first tick sends its ask and gets no answer. Cancelling the watch later cannot take back
    // this request, so its reply has to be checked on arrival.
    loop.advance(milliseconds(100));
    ASSERT_EQ(plugin.heldFrames.size(), 1u);

    play("b.kibmat", true);
    plugin.heldFrames[0].complete(MethodReply::success(9));
    loop.advance(milliseconds(1000));
    EXPECT_EQ(firstEnds, 0);
    // Holding is still on, so any further ask would have been stored here; the looping successor
    // makes none.
    EXPECT_EQ(plugin.heldFrames.size(), 1u);
}

TEST_F(AlphaClipPlayerTest, OverlappingTicksCallOnEndOnce) {
    play("a.kibmat", false, countEnds());
    plugin.holdCurrentFrame = true;
    // Ticks at 100, 200 and 300 ms each ask without waiting for the earlier reply, which leaves
    // three asks open.
    loop.advance(milliseconds(300));
    ASSERT_EQ(plugin.heldFrames.size(), 3u);
    // All three replies report the last frame, so each could end the clip; only one may call
    // onEnd.
    for (auto& reply : plugin.heldFrames) {
        reply.complete(MethodReply::success(9));
    }
    loop.runUntilIdle();
    EXPECT_EQ(ends, 1);
}

TEST_F(AlphaClipPlayerTest, ACurrentFrameErrorStopsTheWatchSilently) {
    LogCapture log;
    play("a.kibmat", false, countEnds());
    plugin.failCurrentFrame = true;
    loop.advance(milliseconds(100));
    EXPECT_EQ(plugin.frameAsks[1], 1);

    // The plug-in answers again, and with the last frame. A watch that had merely skipped the
    // failed tick would ask a second time and report the end.
    plugin.failCurrentFrame = false;
    plugin.frameOf[1] = 9;
    loop.advance(milliseconds(1000));
    EXPECT_EQ(plugin.frameAsks[1], 1);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AlphaClipPlayerTest, DisposeClearsCurrentAndDisposesTheClip) {
    play("a.kibmat", false, countEnds());
    journal.clear();

    Future<void> disposed = player.dispose();
    // Read before the flush: current is cleared inside the call itself, while the plug-in's
    // disposal needs the loop.
    EXPECT_EQ(player.current(), nullptr);
    loop.flush();
    EXPECT_EQ(journal, (Journal{"current none", "dispose 1"}));
    disposed.value();

    plugin.frameOf[1] = 9;
    loop.advance(milliseconds(1000));
    EXPECT_TRUE(plugin.frameAsks.empty());
    EXPECT_EQ(ends, 0);

    // With no clip left the future is ready without a flush, and neither the listener nor the
    // plug-in hears of it.
    player.dispose().value();
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(AlphaClipPlayerTest, APlayOvertakenBeforeItsClipStartedLeavesItToItsSuccessor) {
    drawAtOnce = false;
    Future<void> first = play("a.kibmat", false, countEnds());
    // Comes while the first play still waits for its frame. From here on the disposal owns texture
    // 1, so the play must neither start nor dispose it when it resumes.
    Future<void> disposed = player.dispose();
    loop.flush();
    frames[0].complete();
    loop.runUntilIdle();
    EXPECT_EQ(journal, (Journal{"open a.kibmat -> 1", "current 1", "frame wait", "current none",
                                "dispose 1"}));
    // Being overtaken is not an error: the first play's future completes normally.
    first.value();
    disposed.value();
    EXPECT_EQ(ends, 0);
}

TEST_F(AlphaClipPlayerTest, AFailedDisposalOfThePreviousClipIsLoggedAndTheNewOnePlays) {
    LogCapture log;
    play("a.kibmat", true);
    plugin.failDispose = true;
    // Opening works and only the disposal of texture 1 is refused. That failure goes to the log
    // and not into this future, so value() below does not throw.
    Future<void> next = play("b.kibmat", true);
    loop.runUntilIdle();
    next.value();
    EXPECT_EQ(journal.back(), "play 2 looping");
    EXPECT_EQ(log.linesOf("kibbo.clip_player"),
              (std::vector<std::string>{
                  "kibbo.clip_player: disposing the previous clip failed: bad_args: no"}));
}

TEST_F(AlphaClipPlayerTest, AFrameWaitStillPendingWhenThePlayerGoesIsHarmless) {
    drawAtOnce = false;
    // A player of its own, so the test can destroy it early. The fixture's listener is not
    // attached to it, hence no "current 1" in the journal.
    auto other = std::make_unique<AlphaClipPlayer>(channels, [this] { return nextFrameDrawn(); });
    Future<void> f = other->play("a.kibmat", false, countEnds());
    loop.flush();
    other.reset();
    // Goes past the 500 ms limit, so a timeout left behind by the destroyed player would run here
    // and might touch freed memory or add a play.
    loop.advance(milliseconds(1000));
    EXPECT_EQ(journal, (Journal{"open a.kibmat -> 1", "frame wait"}));
}

}  // namespace
}  // namespace kibbo
