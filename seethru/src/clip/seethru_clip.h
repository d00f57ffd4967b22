#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "clip/frame_presenter.h"
#include "clip/ticker_pacing.h"
#include "frame_source/frame_source.h"
#include "seethru/pixel_buffer.h"
#include "seethru/texture_registry.h"

namespace seethru {

// What a clip may be given besides its frames; the defaults are the product's.
struct ClipOptions {
    std::shared_ptr<TickerPacer> pacer;    // null: SteadyPacer
    FramePresenter::PoolFactory makePool;  // null: PixelBufferPool::Create
    std::size_t keptMaskBudget = FramePresenter::kKeptMaskBudget;
};

// Plays one matte cache file into one texture. A private ticker thread advances the
// current frame at the pace of the stored durations and signals the registry; the registry
// pulls the frame with copyPixelBuffer on its rendering thread, which also keeps the hit
// mask that OpaqueAt answers from.
//
// Threads: the constructor, StartTicker, PlayLooping, Pause, Stop, currentFrame, OpaqueAt
// and the destructor on the owner's (main) thread; copyPixelBuffer on the registry's thread;
// Stop also from the ticker thread (inside markFrameAvailable), where it only sets the flags
// and the next Stop on the main thread joins. The clip must not be destroyed on its own
// ticker thread. After Stop returns on the main thread the ticker has exited and never
// signals again.
class SeethruClip final : public TextureSource {
  public:
    // Takes a loaded (or empty) source. Shows frame 0, not playing, looping.
    explicit SeethruClip(frame_source::FrameSource source, ClipOptions options = {});
    // Stop, then the pool goes with the members.
    ~SeethruClip() override;
    SeethruClip(const SeethruClip&) = delete;
    SeethruClip& operator=(const SeethruClip&) = delete;

    // Canvas size and frame count. The source is composited only by copyPixelBuffer.
    const frame_source::FrameSource& source() const { return _source; }

    // Starts the ticker, which keeps `registry` and signals `textureId`. Once only; a
    // second call is ignored, and a call after Stop starts nothing.
    void StartTicker(std::shared_ptr<TextureRegistry> registry, std::int64_t textureId);
    // Plays from the frame after the one on show; `loop` false stops at the last frame.
    void PlayLooping(bool loop);
    // Stops advancing after the frame on show has had its full delay.
    void Pause();
    // Final. Harmless to repeat.
    void Stop();

    std::uint32_t currentFrame() const { return _currentFrame.load(); }
    // Whether the pet is opaque (alpha >= 32) within `radius` (a fraction of the canvas
    // width) of (u, v); false before the first frame was handed out.
    bool OpaqueAt(double u, double v, double radius) const;
    PixelBufferRef copyPixelBuffer() override;
    // The frame on show, and its hit mask kept from when it was handed out before.
    std::optional<std::uint32_t> currentFrameIndex() const override;
    bool showKeptFrame(std::uint32_t index) override;
    // Told to play looping.
    bool loops() const override;

  private:
    void _tick(std::shared_ptr<TextureRegistry> registry, std::int64_t textureId);

    frame_source::FrameSource _source;
    std::atomic<std::uint32_t> _currentFrame{0};  // written by the ticker, read anywhere
    std::thread _ticker;                          // started, joined and read on the main thread
    mutable std::mutex _mtx;
    std::condition_variable _cv;          // wakes the ticker
    bool _playing = false;                // guarded by _mtx
    bool _loop = true;                    // guarded by _mtx
    bool _stopping = false;               // guarded by _mtx
    bool _started = false;                // guarded by _mtx
    std::thread::id _tickerId;            // guarded by _mtx
    std::shared_ptr<TickerPacer> _pacer;  // set once; used by the ticker under _mtx
    FramePresenter _presenter;            // _poolMtx, _maskMtx and the pool
};

}  // namespace seethru
