#pragma once

#include <QImage>

#include <string>

namespace kibbo {

// A standard QR code of the text as a black-on-white image no larger than `maxSide`
// pixels square: every module is the same whole number of pixels (no smoothing, so a
// camera reads sharp edges) and a white quiet zone of four modules surrounds the code.
// A null image when the text cannot be encoded or does not fit.
QImage renderQrCode(const std::string& text, int maxSide);

}  // namespace kibbo
