#pragma once

// The pixel operations over whole images. Each works in place on the image
// it is given (unless noted), touches nothing else, and gives for every pixel exactly
// the bytes of the per-pixel functions in pixel.h. Images must have width and height
// >= 0 and a stride of at least width * 4; an empty image is left alone.

#include <cstdint>
#include <vector>

#include "matte/image.h"

namespace seethru::matte {

// Replaces every alpha byte with ChromaKeyAlpha of the pixel's colour.
void ApplyChromaKey(const BgraImage& image, const KeyParams& params);

// green = min(green, max(red, blue)) for every pixel, whatever its alpha.
void ApplyDespill(const BgraImage& image);

// Each colour byte becomes floor(value * alpha / 255); alpha unchanged.
void PremultiplyAlpha(const BgraImage& image);

// ApplyChromaKey, ApplyDespill and PremultiplyAlpha in one pass over the image: the same
// bytes as the three calls in that order (each works on one pixel at a time), with one
// trip through memory instead of three. The pipeline uses this.
void ApplyMatte(const BgraImage& image, const KeyParams& params);

// The bounding box of the pixels whose alpha is greater than `threshold`; the all-zero
// Rect when there is none or the image is empty.
Rect AlphaBounds(const BgraImage& image, std::uint8_t threshold);

// Copies `rect` (which must lie inside the image) row by row into `destination`, which
// receives rect.width * rect.height * 4 bytes without gaps (resized to that).
void CopyRegion(const BgraImage& image, const Rect& rect, std::vector<std::uint8_t>& destination);

// Nearest-neighbour scaling with independent factors on each axis:
// destination row j takes source row (sourceHeight * j) / destinationHeight, column i
// takes source column (sourceWidth * i) / destinationWidth, in unsigned 32-bit integer
// arithmetic with truncating division. Equal sizes copy the rows unchanged. Both images
// must be non-empty; they must not overlap.
void ScaleNearest(const BgraImage& source, const BgraImage& destination);

// The source index that nearest-neighbour scaling samples for destination index `i`.
inline std::uint32_t NearestSourceIndex(std::uint32_t sourceSize, std::uint32_t destinationSize,
                                        std::uint32_t i) {
    return (sourceSize * i) / destinationSize;
}

}  // namespace seethru::matte
