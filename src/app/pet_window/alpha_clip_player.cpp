/*
 * Swaps clips in one slot with coroutines that can be overtaken whenever they wait. `_current`
 * says who owns the slot: a resumed `_play()` compares it with its own `next` to learn whether it
 * still counts. `_watch` does the same for the ticks that look for the end of a clip. After a wait
 * the lifetime token is tested before a member is touched, since the player may be gone.
 */
#include "app/pet_window/alpha_clip_player.h"

#include "core/async/timeout.h"
#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"

#include <cassert>
#include <exception>
#include <utility>

namespace kibbo {

AlphaClipPlayer::AlphaClipPlayer(MethodChannelRegistry& channels,
                                 std::function<Future<void>()> nextFrameDrawn)
    : _channels(channels), _nextFrameDrawn(std::move(nextFrameDrawn)) {
    assert(_nextFrameDrawn);
}

AlphaClipPlayer::~AlphaClipPlayer() {
    _lifetime.end();
    _cancelEndWatch();
}

Future<void> AlphaClipPlayer::play(std::string preparedFile, bool loop,
                                   std::function<void()> onEnd) {
    return _play(_lifetime.token(), std::move(preparedFile), loop, std::move(onEnd));
}

Future<void> AlphaClipPlayer::_play(Lifetime::Token alive, std::string preparedFile, bool loop,
                                    std::function<void()> onEnd) {
    _cancelEndWatch();
    std::shared_ptr<SeethruController> next =
        co_await SeethruController::open(_channels, std::move(preparedFile));
    if (!alive) {
        co_return;
    }
    // Read after the open, because another play may have taken the slot meanwhile. With A current
    // and B and C opening, B takes over from A, then C takes over from B and disposes it; the play
    // of B then finds C in the slot and stops.
    std::shared_ptr<SeethruController> previous = _current;
    // Must precede the wait below: listeners switch to the new texture here, and the frame waited
    // for has to begin after that.
    _setCurrent(next);

    try {
        co_await timeout(_nextFrameDrawn(), kDrawnFrameWait);
    } catch (...) {
        // Not drawn in time (or the surface failed): the swap goes on all the same.
    }

    // Uses locals alone, so the old clip is disposed even when the player ended during the wait.
    if (previous) {
        co_await loggingFailure(previous->dispose(), "kibbo.clip_player",
                                "disposing the previous clip failed: ");
    }
    if (!alive || _current != next) {
        co_return;  // overtaken: whoever replaced it disposes it
    }
    co_await next->play(loop);
    if (!alive || _current != next) {
        co_return;
    }
    if (!loop && onEnd) {
        _startEndWatch(std::move(next), std::move(onEnd));
    }
}

Future<void> AlphaClipPlayer::dispose() {
    _cancelEndWatch();
    std::shared_ptr<SeethruController> previous = _current;
    _setCurrent(nullptr);
    if (!previous) {
        return readyFuture();
    }
    return previous->dispose();
}

void AlphaClipPlayer::_setCurrent(std::shared_ptr<SeethruController> controller) {
    if (controller == _current) {
        return;
    }
    _current = std::move(controller);
    notifyListeners();
}

void AlphaClipPlayer::_startEndWatch(std::shared_ptr<SeethruController> watched,
                                     std::function<void()> onEnd) {
    _cancelEndWatch();
    // Taken after the cancel has bumped the number, so ticks of an earlier watch no longer match.
    const std::uint64_t watch = _watch;
    _endWatch = Timer::periodic(kEndWatchPeriod, [this, watch, watched, onEnd] {
        // The tick handles its own failures; the log line is for the unforeseen.
        unawaited(_endWatchTick(_lifetime.token(), watch, watched, onEnd), "kibbo.clip_player",
                  "end watch failed: ");
    });
}

void AlphaClipPlayer::_cancelEndWatch() {
    _endWatch.cancel();
    ++_watch;
}

Future<void> AlphaClipPlayer::_endWatchTick(Lifetime::Token alive, std::uint64_t watch,
                                            std::shared_ptr<SeethruController> watched,
                                            std::function<void()> onEnd) {
    if (_current != watched) {
        if (watch == _watch) {
            _cancelEndWatch();
        }
        co_return;
    }
    std::int64_t frame = 0;
    try {
        frame = co_await watched->currentFrame();
    } catch (...) {
        // A failed query ends the watch without calling onEnd.
        if (alive && watch == _watch) {
            _cancelEndWatch();
        }
        co_return;
    }
    // Ticks may overlap while a reply is slow; only one gets past this.
    if (!alive || watch != _watch) {
        co_return;
    }
    // Frames count from 0: with 48 frames, 46 keeps the watch going and 47 ends it.
    if (frame >= watched->frameCount() - 1 && _current == watched) {
        // Cancelled before onEnd runs, so an overlapping tick cannot call it again and a play()
        // started from it sets up its own watch undisturbed.
        _cancelEndWatch();
        onEnd();
    }
}

}  // namespace kibbo
