#pragma once

#include "app/pet_window/clip_player.h"
#include "core/async/future.h"
#include "core/async/timer.h"
#include "core/lifetime.h"
#include "core/method_channel.h"
#include "core/observable.h"
#include "services/seethru_channel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kibbo {

// The pet window's clip slot over the media plug-in. play() opens the next clip, makes
// it current (listeners, the view among them, switch to its texture), waits until a
// frame has been drawn, and only then disposes the previous clip: the pet never
// blinks, and at most two native clips exist for a moment. Listeners hear every
// change of current(). One per pet window; loop thread only.
class AlphaClipPlayer final : public ClipPlayer, public Observable {
  public:
    // The longest wait for the new texture's first drawn frame (a hidden window draws
    // none) before the previous clip is disposed anyway.
    static constexpr std::chrono::milliseconds kDrawnFrameWait{500};
    // How often a clip that plays once is asked for its frame; its end is noticed up to
    // one period late.
    static constexpr std::chrono::milliseconds kEndWatchPeriod{100};

    // `nextFrameDrawn` completes when the pet window has drawn a frame that began
    // after the call (ClipSurface::nextFrameDrawn).
    AlphaClipPlayer(MethodChannelRegistry& channels, std::function<Future<void>()> nextFrameDrawn);
    ~AlphaClipPlayer() override;

    // The clip on screen, or null.
    const std::shared_ptr<SeethruController>& current() const { return _current; }

    // See ClipPlayer. An open failure propagates and changes nothing else (the previous
    // clip keeps playing, though its onEnd is no longer called). A failure to dispose
    // the previous clip is logged and does not stop the new one. A play overtaken by a
    // later play() or dispose() before its clip started completes without starting it.
    Future<void> play(std::string preparedFile, bool loop,
                      std::function<void()> onEnd = {}) override;

    // Clears current() and disposes the clip that was current; completes when it is
    // disposed.
    Future<void> dispose();

  private:
    void _setCurrent(std::shared_ptr<SeethruController> controller);
    void _startEndWatch(std::shared_ptr<SeethruController> watched, std::function<void()> onEnd);
    void _cancelEndWatch();
    Future<void> _endWatchTick(Lifetime::Token alive, std::uint64_t watch,
                               std::shared_ptr<SeethruController> watched,
                               std::function<void()> onEnd);
    Future<void> _play(Lifetime::Token alive, std::string preparedFile, bool loop,
                       std::function<void()> onEnd);

    MethodChannelRegistry& _channels;
    std::function<Future<void>()> _nextFrameDrawn;
    std::shared_ptr<SeethruController> _current;
    Timer _endWatch;
    // Bumped whenever the end watch is cancelled or replaced: a tick that was waiting
    // for the frame sees that its watch is over.
    std::uint64_t _watch = 0;
    // Ends with the player: coroutines resumed later touch nothing of it.
    Lifetime _lifetime;
};

}  // namespace kibbo
