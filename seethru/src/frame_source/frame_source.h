#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_source/hit_mask.h"
#include "pcmat/reader.h"
#include "seethru/canvas_rect.h"

namespace seethru::frame_source {

// The frames of one matte cache file, composited onto a full canvas on demand.
//
// The canvas is kept in blue-green-red-alpha order, premultiplied: the order of the file's
// regions and of the pixel buffers handed to the texture registry, so that showing a frame
// copies bytes without reordering them. FrameRgba gives the same pixels in
// red-green-blue-alpha order for callers that want that.
//
// Everything outside a frame's region is transparent, so compositing only clears what the
// previous frame drew outside the new region and copies the region. CompositeBgra does it
// onto a caller's canvas (a pooled pixel buffer: one copy of the region instead of two);
// FrameBgra onto the source's own, allocated at first use. The last decoded region is kept,
// so asking again for the same frame decodes nothing. Not thread-safe: one thread
// composites at a time. The read-only accessors (sizes, frame count, durations) may be
// called from any thread once loaded.
class FrameSource {
  public:
    // Opens the file; the canvas is all zeros. On failure the source stays (or becomes)
    // empty, and `failure`, when given, says why (pcmat::Reader::Open).
    bool Load(const std::string& path, pcmat::OpenFailure* failure = nullptr);

    // Composites frame `index` onto `canvas` (canvas-sized BGRA, rows bytesPerRow apart, at
    // least canvasWidth * 4), whose pixels are zero outside `drawn`; `drawn` becomes the
    // frame's region. With a `mask`, it is captured from the frame with `maskStep` as the
    // rows are copied, while they are still in the cache. False, with canvas, `drawn` and
    // mask untouched, in the cases FrameBgra gives null, for a null canvas and for rows too
    // short.
    bool CompositeBgra(std::uint32_t index, std::uint8_t* canvas, std::size_t bytesPerRow,
                       CanvasRect& drawn, HitMask* mask = nullptr, std::uint32_t maskStep = 0);

    // The canvas showing frame `index` (BGRA, canvasWidth * 4 bytes per row), or null when
    // there is no file, the index is out of range, the frame cannot be read, its region does
    // not fit the canvas or holds fewer bytes than width * height * 4. A null result leaves
    // the canvas as it was. The pointer stays valid until the next call or Load.
    const std::uint8_t* FrameBgra(std::uint32_t index);

    // As FrameBgra, but red-green-blue-alpha, in a second canvas allocated on first use.
    const std::uint8_t* FrameRgba(std::uint32_t index);

    bool empty() const { return !_reader.has_value(); }
    std::uint32_t canvasWidth() const { return _reader ? _reader->canvasWidth() : 0; }
    std::uint32_t canvasHeight() const { return _reader ? _reader->canvasHeight() : 0; }
    std::uint32_t frameCount() const { return _reader ? _reader->frameCount() : 0; }
    // The stored duration of frame `index` in file ticks; 0 when there is no such frame.
    std::uint64_t FrameDuration(std::uint32_t index) const;
    // The part of the canvas outside which every pixel is zero: the region of the frame
    // on the canvas (empty before the first frame and for a frame with an empty region).
    CanvasRect drawnRect() const { return _drawn; }

  private:
    static constexpr std::uint32_t kNoFrame = UINT32_MAX;

    std::optional<pcmat::Reader> _reader;
    std::vector<std::uint8_t> _region;      // the last decompressed region, reused
    std::uint32_t _regionFrame = kNoFrame;  // the frame _region holds
    std::vector<std::uint8_t> _canvas;      // BGRA premultiplied, canvas size; or empty
    std::uint32_t _canvasFrame = kNoFrame;  // the frame on _canvas; kNoFrame: all zeros
    CanvasRect _drawn;                      // the only part of _canvas that may be non-zero
    std::vector<std::uint8_t> _rgba;        // FrameRgba's canvas
};

}  // namespace seethru::frame_source
