#pragma once

// Writes small video (and audio-only) files with FFmpeg's encoders, for tests and
// benchmarks: clips are generated where they are used, so no binary fixture is kept in
// the repository. Not part of the seethru library.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace seethru_testing {

struct ClipSpec {
    std::string path;              // the container follows the extension (.mp4, .mkv, .nut ...)
    std::string encoder = "ffv1";  // an FFmpeg encoder name: libx264, mpeg4, ffv1, rawvideo ...
    std::string pixelFormat;       // e.g. "yuv420p", "bgra"; empty: the encoder's first
    int width = 16;
    int height = 16;
    int frameRateNum = 24;
    int frameRateDen = 1;
    int frames = 3;
    bool fullRange = false;  // signalled colour range of YUV output
    int colorSpace = 6;      // AVColorSpace of YUV output (6: SMPTE 170M / BT.601)
    std::map<std::string, std::string> encoderOptions;  // e.g. {"crf", "18"}
    std::map<std::string, std::string> muxerOptions;    // e.g. {"movflags", "+faststart"}
};

// Fills frame `index` of the clip: width x height BGRA pixels, rows `stride` bytes apart.
using FrameFill = std::function<void(int index, std::uint8_t* bgra, int stride)>;

// Encodes the frames of `params` (BGRA from `fill`, converted with swscale when the
// encoder's format differs) and writes the file. False with a reason in `error`.
bool WriteClip(const ClipSpec& params, const FrameFill& fill, std::string* error = nullptr);

// Writes a WAV file of `seconds` of a quiet tone, with no video stream.
bool WriteAudioOnly(const std::string& path, double seconds, std::string* error = nullptr);

}  // namespace seethru_testing
