/*
 * Plays a clip by stepping a frame index on a ticker thread while the registry pulls pixels on its
 * own thread. The ticker stores the index in the atomic _currentFrame, signals the registry and
 * waits out the frame's duration; copyPixelBuffer later presents whatever index is then current.
 * PlayLooping, Pause and Stop steer the ticker through flags guarded by _mtx, with _cv to wake it.
 */
#include "clip/seethru_clip.h"

#include <cassert>
#include <optional>
#include <utility>

namespace seethru {

// The presenter keeps a reference to the _source member, so _source has to be constructed before
// it and outlive it.
SeethruClip::SeethruClip(frame_source::FrameSource source, ClipOptions options)
    : _source(std::move(source)),
      _pacer(options.pacer ? std::move(options.pacer) : std::make_shared<SteadyPacer>()),
      _presenter(_source,
                 options.makePool ? std::move(options.makePool)
                                  : FramePresenter::PoolFactory(&PixelBufferPool::Create),
                 options.keptMaskBudget) {}

SeethruClip::~SeethruClip() {
    Stop();
    // Joinable here only when destroyed on the ticker thread itself, which would leave the
    // thread running on freed memory.
    assert(!_ticker.joinable());
}

void SeethruClip::StartTicker(std::shared_ptr<TextureRegistry> registry, std::int64_t textureId) {
    // The thread is stored under _mtx and the ticker takes _mtx first, so the ticker (and a
    // stop it makes) sees _tickerId set.
    std::lock_guard lock(_mtx);
    // Only the first call counts; the registry and texture id of a later one are ignored.
    if (_started) {
        return;
    }
    _started = true;
    _ticker = std::thread(&SeethruClip::_tick, this, std::move(registry), textureId);
    _tickerId = _ticker.get_id();
}

void SeethruClip::PlayLooping(bool loop) {
    {
        std::lock_guard lock(_mtx);
        _loop = loop;
        _playing = true;
    }
    _cv.notify_all();
}

// Does not wake the ticker: it finishes the current delay and sees the flag at the top of its
// loop. If PlayLooping comes before that, playback goes on without idling.
void SeethruClip::Pause() {
    std::lock_guard lock(_mtx);
    _playing = false;
}

void SeethruClip::Stop() {
    bool onTicker = false;
    {
        std::lock_guard lock(_mtx);
        _stopping = true;
        _playing = false;
        onTicker = std::this_thread::get_id() == _tickerId;
    }
    _cv.notify_all();
    // A thread cannot join itself, so a Stop made from inside markFrameAvailable only sets the
    // flags, and a later Stop from another thread joins. The join happens without _mtx, which the
    // ticker needs in order to finish.
    if (!onTicker && _ticker.joinable()) {
        _ticker.join();
    }
}

bool SeethruClip::OpaqueAt(double u, double v, double radius) const {
    return _presenter.OpaqueAt(u, v, radius);
}

PixelBufferRef SeethruClip::copyPixelBuffer() {
    // A late pull shows the newest frame, so frames signalled in between are skipped.
    return _presenter.Present(_currentFrame.load());
}

std::optional<std::uint32_t> SeethruClip::currentFrameIndex() const {
    return _currentFrame.load();
}

// Moves only the hit mask; _currentFrame stays with the ticker.
bool SeethruClip::showKeptFrame(std::uint32_t index) {
    return _presenter.ShowKept(index);
}

// False while paused, even if looping was asked for.
bool SeethruClip::loops() const {
    std::lock_guard lock(_mtx);
    return _loop && _playing;
}

void SeethruClip::_tick(std::shared_ptr<TextureRegistry> registry, std::int64_t textureId) {
    const auto wake = [this] { return _stopping || _playing; };
    const auto stopping = [this] { return _stopping; };
    std::unique_lock lock(_mtx);
    for (;;) {
        if (!_playing) {
            _pacer->WaitIdle(lock, _cv, wake);
        }
        if (_stopping) {
            return;
        }
        const std::optional<std::uint32_t> next =
            NextFrameIndex(_currentFrame.load(), _source.frameCount(), _loop);
        // Past the last frame the index is left alone, so that frame stays current while the
        // ticker idles until PlayLooping or Stop.
        if (!next) {
            _playing = false;
            continue;
        }
        // Stored before the signal, so a pull that follows it finds this frame or a newer one.
        _currentFrame.store(*next);
        const std::chrono::microseconds delay = FrameDelay(_source.FrameDuration(*next));
        // Signalled outside _mtx: the registry may take its own locks, or call Stop.
        lock.unlock();
        if (registry) {
            registry->markFrameAvailable(textureId);
        }
        lock.lock();
        // Given only the stop condition, so that Stop need not sit out a long frame.
        _pacer->WaitDelay(lock, _cv, delay, stopping);
    }
}

}  // namespace seethru
