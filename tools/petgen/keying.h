#pragma once
// The application's green-screen key (seethru's matte operations: key, despill,
// premultiply), used to show and check the clips as the application will show them.

#include <QImage>

namespace petgen {

// Keys a frame into a premultiplied ARGB image.
QImage keyGreen(const QImage& frame);

}  // namespace petgen
