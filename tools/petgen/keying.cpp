#include "keying.h"

#include <bit>
#include <cstdint>

#include "matte/image.h"
#include "matte/ops.h"

namespace petgen {

// Qt's 32-bit formats are 0xAARRGGBB words: blue, green, red, alpha in memory, the order
// the matte operations work in.
static_assert(std::endian::native == std::endian::little, "keying needs BGRA byte order");

QImage keyGreen(const QImage& frame) {
    QImage out = frame.convertToFormat(QImage::Format_RGB32);
    out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    const seethru::matte::BgraImage image{out.bits(), out.width(), out.height(),
                                          static_cast<std::int32_t>(out.bytesPerLine())};
    seethru::matte::ApplyMatte(image, seethru::matte::kGreenKey);
    return out;
}

}  // namespace petgen
