#pragma once

// Small matte cache files written with seethru::pcmat::Writer, and the canvas a frame should give,
// composited the plain way (clear everything, copy the region reordered to RGBA), to
// compare with what a pixel buffer holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pcmat/writer.h"
#include "seethru/pixel_buffer.h"

namespace clip_fixtures {

struct FrameSpec {
    std::uint16_t x = 0, y = 0, width = 1, height = 1;
    std::uint64_t duration = 0;  // ticks
    std::uint8_t seed = 1;       // varies the pixels
    std::int64_t shortBy = 0;    // bytes left off the raw frame (a region that lies)
};

// Pixel (column, row) of a region, BGRA premultiplied: alpha steps through 0..255 so that
// both sides of every threshold occur.
inline std::vector<std::uint8_t> RegionPixels(const FrameSpec& f) {
    std::vector<std::uint8_t> raw(std::size_t{f.width} * f.height * 4);
    for (std::size_t i = 0; i < std::size_t{f.width} * f.height; ++i) {
        const auto a = static_cast<std::uint8_t>((i * 37 + f.seed * 11) % 256);
        raw[i * 4 + 0] = static_cast<std::uint8_t>(a / 2);
        raw[i * 4 + 1] = static_cast<std::uint8_t>(a / 3);
        raw[i * 4 + 2] = static_cast<std::uint8_t>((a * f.seed) % (a + 1));
        raw[i * 4 + 3] = a;
    }
    return raw;
}

inline void WriteClip(const std::string& path, std::uint32_t width, std::uint32_t height,
                      const std::vector<FrameSpec>& frames) {
    seethru::pcmat::Writer writer(path, width, height, 10'000'000);
    ASSERT_TRUE(writer.hasFile()) << path;
    std::uint64_t time = 0;
    for (const FrameSpec& f : frames) {
        std::vector<std::uint8_t> raw = RegionPixels(f);
        raw.resize(raw.size() - static_cast<std::size_t>(f.shortBy));
        ASSERT_TRUE(
            writer.AddFrame(raw.data(), raw.size(), time, f.duration, f.x, f.y, f.width, f.height));
        time += f.duration;
    }
    ASSERT_TRUE(writer.Finish("{}"));
}

// The canvas of `f` in RGBA, built step by step as the behaviour describes it.
inline std::vector<std::uint8_t> ReferenceRgba(std::uint32_t width, std::uint32_t height,
                                               const FrameSpec& f) {
    std::vector<std::uint8_t> canvas(std::size_t{width} * height * 4, 0);
    const std::vector<std::uint8_t> raw = RegionPixels(f);
    for (std::uint32_t row = 0; row < f.height; ++row) {
        for (std::uint32_t column = 0; column < f.width; ++column) {
            const std::uint8_t* in = &raw[(std::size_t{row} * f.width + column) * 4];
            std::uint8_t* out = &canvas[((f.y + row) * std::size_t{width} + f.x + column) * 4];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return canvas;
}

// The same canvas in BGRA, the order of pixel buffers.
inline std::vector<std::uint8_t> ReferenceBgra(std::uint32_t width, std::uint32_t height,
                                               const FrameSpec& f) {
    std::vector<std::uint8_t> canvas = ReferenceRgba(width, height, f);
    for (std::size_t i = 0; i < canvas.size(); i += 4) {
        std::swap(canvas[i], canvas[i + 2]);
    }
    return canvas;
}

// A pixel buffer's pixels, without the padding at the end of each row.
inline std::vector<std::uint8_t> Pixels(const seethru::PixelBuffer& buffer) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t row = 0; row < buffer.height; ++row) {
        const std::uint8_t* begin = buffer.data + row * buffer.bytesPerRow;
        out.insert(out.end(), begin, begin + std::size_t{buffer.width} * 4);
    }
    return out;
}

}  // namespace clip_fixtures
