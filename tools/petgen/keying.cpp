#include "keying.h"

#include <algorithm>
#include <cmath>

namespace petgen {

namespace {

// Full-range BT.601 chroma distance from pure green, mapped to alpha between the
// application's inner (0.28) and outer (0.45) distances.
int keyAlpha(int r, int g, int b) {
    const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f;
    const float cb = -0.168736f * rf - 0.331264f * gf + 0.5f * bf;
    const float cr = 0.5f * rf - 0.418688f * gf - 0.081312f * bf;
    const float d = std::sqrt((cb + 0.331f) * (cb + 0.331f) + (cr + 0.419f) * (cr + 0.419f));
    const float t = (d - 0.28f) / (0.45f - 0.28f);
    if (t < 0) {
        return 0;
    }
    return static_cast<int>(std::lround(std::min(t, 1.0f) * 255.0f));
}

}  // namespace

QImage keyGreen(const QImage& frame) {
    const QImage in = frame.convertToFormat(QImage::Format_RGB32);
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < in.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const int r = qRed(src[x]), b = qBlue(src[x]);
            const int g = std::min(qGreen(src[x]), std::max(r, b));
            const int a = keyAlpha(r, qGreen(src[x]), b);
            dst[x] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);
        }
    }
    return out;
}

}  // namespace petgen
