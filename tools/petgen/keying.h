#pragma once
// A plain green-screen key like the application's (chroma distance from pure green, then
// despill), used to show and check the clips as the application will show them.

#include <QImage>

namespace petgen {

// Keys a frame into a premultiplied ARGB image.
QImage keyGreen(const QImage& frame);

}  // namespace petgen
