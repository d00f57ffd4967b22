#pragma once

// Helpers of the seethru tests: a temporary folder, file bytes, and small clips written
// with FFmpeg's encoders in the test itself (no binary fixtures in the repository).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "clip_writer.h"
#include "core/temp_dir.h"

namespace seethru_test {

// The project's temporary folder for tests.
using TempDir = kibbo::test::TempDir;

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The path of a built program or library: the environment variable `name` when set,
// else the build tree's `fallback`.
inline std::string BuiltPath(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

struct Bgra {
    std::uint8_t b = 0, g = 0, r = 0, a = 255;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bgra& p) {
    return out << "(B " << int(p.b) << ", G " << int(p.g) << ", R " << int(p.r) << ", A "
               << int(p.a) << ")";
}

// A frame painter: the colour of pixel (x, y) of frame `index`.
using Painter = std::function<Bgra(int index, int x, int y)>;

inline seethru_testing::FrameFill Fill(int width, int height, Painter paint) {
    return [width, height, paint](int index, std::uint8_t* bgra, int stride) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Bgra p = paint(index, x, y);
                std::uint8_t* px = bgra + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
                px[0] = p.b;
                px[1] = p.g;
                px[2] = p.r;
                px[3] = p.a;
            }
        }
    };
}

// A lossless clip: raw BGRA frames in an AVI file at 24 frames/s (AVI records the frame
// rate, every frame's duration and the frame count). The decoder hands back
// exactly the painted colours (with alpha 255).
inline void MakeRawClip(const std::string& path, int width, int height, int frames, Painter paint) {
    seethru_testing::ClipSpec params;
    params.path = path;
    params.encoder = "rawvideo";
    params.pixelFormat = "bgra";
    params.width = width;
    params.height = height;
    params.frames = frames;
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteClip(params, Fill(width, height, paint), &error)) << error;
}

// An H.264 clip in MP4 with its index in front ("faststart"), so that a cut-off copy
// still opens and fails where its data ends.
inline void MakeH264Clip(const std::string& path, int width, int height, int frames,
                         Painter paint) {
    seethru_testing::ClipSpec params;
    params.path = path;
    params.encoder = "libx264";
    params.pixelFormat = "yuv420p";
    params.width = width;
    params.height = height;
    params.frames = frames;
    params.encoderOptions = {{"preset", "ultrafast"}, {"qp", "20"}};
    params.muxerOptions = {{"movflags", "+faststart"}};
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteClip(params, Fill(width, height, paint), &error)) << error;
}

// A pet-like picture: a green backdrop with an orange square from (left, top), `side`
// pixels wide, moving one pixel right per frame.
inline Painter GreenWithSquare(int left, int top, int side) {
    return [=](int index, int x, int y) {
        const int l = left + index;
        if (x >= l && x < l + side && y >= top && y < top + side) {
            return Bgra{40, 120, 230, 255};
        }
        return Bgra{0, 255, 0, 255};
    };
}

inline Painter Solid(Bgra colour) {
    return [colour](int, int, int) { return colour; };
}

}  // namespace seethru_test
