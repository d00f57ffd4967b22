/*
 * Encodes text with libqrencode and paints each dark module as a square block of pixels on a white
 * ground.
 */
#include "platform/qr_image.h"

#include <qrencode.h>

#include <memory>

namespace kibbo {
namespace {

constexpr int kQuietModules = 4;

}  // namespace

QImage renderQrCode(const std::string& text, int maxSide) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    // The encoder takes a C string and would stop at an embedded NUL, so such text is refused
    // rather than cut.
    if (!code || text.find('\0') != std::string::npos) {
        return {};
    }
    const int modules = code->width + 2 * kQuietModules;
    // Rounds down to whole pixels: 21 modules plus 8 quiet ones make 29, so a maxSide of 200 gives
    // scale 6 and a side of 174; below 29 nothing fits.
    const int scale = maxSide / modules;
    if (scale < 1) {
        return {};
    }
    const int side = modules * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte is the module's colour: 1 is dark.
            if ((code->data[y * code->width + x] & 1) == 0) {
                continue;
            }
            const int left = (x + kQuietModules) * scale;
            const int top = (y + kQuietModules) * scale;
            for (int row = top; row < top + scale; ++row) {
                // Goes through scanLine() because QImage may pad its rows.
                uchar* line = image.scanLine(row);
                std::fill(line + left, line + left + scale, uchar{0});
            }
        }
    }
    return image;
}

}  // namespace kibbo
