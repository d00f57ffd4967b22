#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "clip/pixel_buffer_pool.h"
#include "frame_source/frame_source.h"
#include "frame_source/hit_mask.h"

namespace seethru {

// The work behind SeethruClip::copyPixelBuffer and OpaqueAt: composite a frame into a
// pooled pixel buffer and keep the hit mask of the frame handed out. Only the frame's region
// is touched: a reused buffer has what its last frame drew outside the new region cleared,
// the region is copied once from the decoded bytes, and the mask samples inside it.
//
// Locks: _poolMtx serialises Present (the source's buffers and the pool are used by one
// caller at a time); _maskMtx guards the mask between Present (writer) and OpaqueAt
// (reader). Present takes _poolMtx, then _maskMtx; nothing takes them the other way round.
class FramePresenter {
  public:
    using PoolFactory =
        std::function<std::unique_ptr<PixelBufferPool>(std::uint32_t width, std::uint32_t height)>;

    // Hit-mask cells are step x step canvas pixels.
    static constexpr std::uint32_t kMaskStep = 4;
    // The alpha from which a mask cell counts as opaque.
    static constexpr std::uint8_t kOpaqueAlpha = 32;

    // The most memory the masks kept for ShowKept take, per presenter, by default.
    static constexpr std::size_t kKeptMaskBudget = std::size_t{4} << 20;

    // `source` must outlive the presenter; only Present composites it. Masks are kept for
    // ShowKept while they take less than `keptMaskBudget` bytes.
    explicit FramePresenter(frame_source::FrameSource& source,
                            PoolFactory makePool = &PixelBufferPool::Create,
                            std::size_t keptMaskBudget = kKeptMaskBudget);

    // Frame `index` as a canvas-sized BGRA buffer, with its frameIndex and drawn set, or null
    // when the frame cannot be shown (the mask then keeps its last capture) or no buffer can
    // be had (a pool that could not be created is tried again at the next call). Any thread.
    PixelBufferRef Present(std::uint32_t index);

    // For a registry that shows frame `index` again from pixels it kept from an earlier
    // Present: the hit mask follows as if the frame had been handed out, from the mask kept
    // when it was. False when that mask was not kept (over the budget, or the frame was
    // never presented); the caller then presents the frame. Any thread.
    bool ShowKept(std::uint32_t index);

    // Hit test on the mask of the last frame handed out; false before the first. Any thread.
    bool OpaqueAt(double u, double v, double radius) const;

  private:
    static constexpr std::uint32_t kNoFrame = UINT32_MAX;

    // Puts the mask captured into _nextMask on show.
    void _showNextMask(std::uint32_t index);
    // Keeps _nextMask, just captured from frame `index`, for ShowKept.
    void _keepNextMask(std::uint32_t index);

    std::mutex _poolMtx;
    frame_source::FrameSource& _source;  // composited under _poolMtx
    PoolFactory _makePool;               // called under _poolMtx
    const std::size_t _keptMaskBudget;
    std::unique_ptr<PixelBufferPool> _pool;  // guarded by _poolMtx; created at the first frame
    // Captured without _maskMtx while compositing, then swapped in: OpaqueAt never waits
    // for a decode. The old mask's memory is reused for the next capture.
    frame_source::HitMask _nextMask;      // guarded by _poolMtx
    std::uint32_t _maskFrame = kNoFrame;  // guarded by _poolMtx: the frame _mask shows
    // Guarded by _poolMtx: by frame index, the packed masks of frames presented before;
    // an empty packing (no columns) is a mask not kept.
    std::vector<frame_source::PackedHitMask> _keptMasks;
    std::size_t _keptMaskBytes = 0;  // guarded by _poolMtx
    mutable std::mutex _maskMtx;
    frame_source::HitMask _mask;  // guarded by _maskMtx
};

}  // namespace seethru
