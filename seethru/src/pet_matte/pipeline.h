#pragma once

// The green-screen matte pipeline in C++: decode, scale to the square
// canvas, key, despill, premultiply, crop and store. The C interface (pet_matte.h) is a
// thin wrapper that keeps the last-error text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace seethru::pet_matte {

inline constexpr std::uint32_t kDefaultEdge = 720;
inline constexpr std::uint32_t kMaxEdge = 4096;
inline constexpr std::uint8_t kVisibleAlphaThreshold = 8;  // visible when alpha > 8
inline constexpr std::uint32_t kTicksPerSecond = 10'000'000;
inline constexpr char kPipelineName[] = "kibbo-green-matte-3";

// A result code with its text (the table of result codes); the text is empty for 0.
struct Result {
    int code = 0;
    std::string message;
};

// The decoded green-screen video the pipeline reads frames from: mfd::Decoder in the
// product, fakes in tests. (Not frame_source::FrameSource, which plays matte cache files.)
class VideoSource {
  public:
    virtual ~VideoSource() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // As mfd::Decoder::NextFrame: true with width * height * 4 BGRA bytes, or false.
    virtual bool NextFrame(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                           std::uint64_t& duration) = 0;
    // After NextFrame returned false: true for a failure, false for a clean end.
    virtual bool failed() const = 0;
};

// Opens a source; null when it cannot be opened.
using SourceOpener = std::function<std::unique_ptr<VideoSource>(const std::string& path)>;

// Opens `path` with mfd::Decoder.
std::unique_ptr<VideoSource> OpenDecoder(const std::string& path);

// The metadata text for `frames` frames: {"pipeline":"kibbo-green-matte-3","frames":N}.
std::string MetadataText(std::uint32_t frames);

// Runs the whole pipeline behind pet_matte_prepare. May throw only
// what allocation throws.
Result Prepare(const std::string& source, const std::string& destination, std::uint32_t targetEdge,
               const SourceOpener& open = OpenDecoder);

}  // namespace seethru::pet_matte
