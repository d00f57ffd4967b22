/*
 * Turns a green-screen video into a matte cache file, holding one decoded frame at a time. Prepare
 * checks the edge, then opens the source, then the destination, so a bad argument or source leaves
 * an existing destination untouched. Each frame passes through optional scaling and MatteAndCrop
 * into pcmat::Writer, and Finish runs only after the source has ended cleanly with at least one
 * frame. Results are -1 when the source does not open, -2 for bad input or decoding, and -3 for
 * trouble with the output.
 */
#include "pet_matte/pipeline.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "matte/image.h"
#include "matte/ops.h"
#include "mfd/decoder.h"
#include "pcmat/writer.h"

namespace seethru::pet_matte {

namespace {

// Owns the decoder and forwards each call unchanged, so Prepare can run on any VideoSource.
class DecoderSource final : public VideoSource {
  public:
    explicit DecoderSource(mfd::Decoder decoder) : _decoder(std::move(decoder)) {}
    std::uint32_t width() const override { return _decoder.width(); }
    std::uint32_t height() const override { return _decoder.height(); }
    bool NextFrame(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                   std::uint64_t& duration) override {
        return _decoder.NextFrame(pixels, presentationTime, duration);
    }
    bool failed() const override { return _decoder.failed(); }

  private:
    mfd::Decoder _decoder;
};

Result Failure(int code, std::string message) {
    return Result{code, std::move(message)};
}

// Keys, despills and premultiplies the canvas, then finds and copies its visible region.
// Returns the region.
matte::Rect MatteAndCrop(const matte::BgraImage& canvas, std::vector<std::uint8_t>& region) {
    // ApplyChromaKey, ApplyDespill and PremultiplyAlpha, fused into one pass.
    matte::ApplyMatte(canvas, matte::kGreenKey);
    // The bounds depend on the keyed alpha, so this must follow ApplyMatte. The canvas is a view
    // of the caller's pixels, which are changed in place despite the const reference.
    matte::Rect rect = matte::AlphaBounds(canvas, kVisibleAlphaThreshold);
    // An empty region would give AddFrame zero bytes, which it refuses, and one blank frame would
    // then fail the whole run.
    if (rect.width == 0 || rect.height == 0) {
        rect = matte::Rect{0, 0, 1, 1};  // nothing visible: the 1 x 1 region at (0, 0)
    }
    matte::CopyRegion(canvas, rect, region);
    return rect;
}

}  // namespace

std::unique_ptr<VideoSource> OpenDecoder(const std::string& path) {
    std::optional<mfd::Decoder> decoder = mfd::Decoder::Open(path);
    if (!decoder) {
        return nullptr;
    }
    return std::make_unique<DecoderSource>(std::move(*decoder));
}

// Nothing is escaped here: the name is a constant without quotes or backslashes, and the count is
// digits.
std::string MetadataText(std::uint32_t frames) {
    return std::string("{\"pipeline\":\"") + kPipelineName +
           "\",\"frames\":" + std::to_string(frames) + "}";
}

Result Prepare(const std::string& source, const std::string& destination, std::uint32_t targetEdge,
               const SourceOpener& open) {
    // 1. The edge, before anything is opened.
    if (targetEdge > kMaxEdge) {
        return Failure(-2, "targetEdge out of range [0, " + std::to_string(kMaxEdge) + "]");
    }
    // The limit of 4096 keeps region coordinates within the index's 16-bit fields and the canvas
    // within the 8192 that the reader accepts. The largest canvas takes 4096 * 4096 * 4 = 67108864
    // bytes.
    const std::uint32_t edge = targetEdge == 0 ? kDefaultEdge : targetEdge;

    // 2. The source.
    std::unique_ptr<VideoSource> decoder = open(source);
    if (!decoder) {
        return Failure(-1, "cannot open source video");
    }
    const auto sourceWidth = static_cast<std::int32_t>(decoder->width());
    const auto sourceHeight = static_cast<std::int32_t>(decoder->height());
    // A width or height above the signed 32-bit range turns negative in the casts above, so this
    // test catches it along with 0.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        return Failure(-2, "invalid source dimensions");
    }

    // 3. The destination.
    pcmat::Writer writer(destination, edge, edge, kTicksPerSecond);
    if (!writer.hasFile()) {
        return Failure(-3, "cannot open destination");
    }

    // 4. The frames. The buffers live for the whole call. A source already at the
    //    canvas size is worked on in its own buffer: the copy would change nothing.
    const bool sameSize = static_cast<std::uint32_t>(sourceWidth) == edge &&
                          static_cast<std::uint32_t>(sourceHeight) == edge;
    // Widening before the multiplication keeps the product out of 32-bit arithmetic. A 1280 x 720
    // source gives 3686400 bytes, the size each decoded frame must have.
    const std::size_t sourceBytes =
        static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(sourceHeight) * 4;
    std::vector<std::uint8_t> decoded;
    std::vector<std::uint8_t> canvasPixels(sameSize ? 0
                                                    : static_cast<std::size_t>(edge) * edge * 4);
    std::vector<std::uint8_t> region;
    std::uint32_t frames = 0;
    std::uint64_t presentationTime = 0;
    std::uint64_t duration = 0;
    bool badFrame = false;
    while (decoder->NextFrame(decoded, presentationTime, duration)) {
        if (decoded.size() != sourceBytes) {
            badFrame = true;  // a source that breaks its own contract has failed
            break;
        }
        const matte::BgraImage frame{decoded.data(), sourceWidth, sourceHeight, sourceWidth * 4};
        matte::BgraImage canvas = frame;
        if (!sameSize) {
            const auto e = static_cast<std::int32_t>(edge);
            canvas = matte::BgraImage{canvasPixels.data(), e, e, e * 4};
            matte::ScaleNearest(frame, canvas);
        }
        const matte::Rect rect = MatteAndCrop(canvas, region);
        if (!writer.AddFrame(region.data(), region.size(), presentationTime, duration,
                             static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
                             static_cast<std::uint16_t>(rect.width),
                             static_cast<std::uint16_t>(rect.height))) {
            return Failure(-3, "frame write failed");
        }
        // Counted only after AddFrame succeeds, so the count in the metadata matches the header's
        // frameCount.
        ++frames;
    }

    // 5. How the frames ended.
    if (badFrame || decoder->failed()) {
        // NextFrame returns false for both an end and a failure, so failed() has to decide.
        // Without it, a video that broke off halfway would be finished as a valid, shorter clip.
        return Failure(-2, "decode failed before end of stream");
    }
    // Finish would accept zero frames and write a file with an empty index that the reader opens,
    // so the empty case is refused here.
    if (frames == 0) {
        return Failure(-2, "no frames decoded");
    }
    if (!writer.Finish(MetadataText(frames))) {
        return Failure(-3, "finalize failed");
    }
    return Result{};
}

}  // namespace seethru::pet_matte
