#pragma once
// Reads an encoded clip back, to look at what the application will really get.

#include <QImage>
#include <QString>
#include <functional>

namespace petgen {

// Calls `each(index, frame)` for every frame in order (frames in QImage::Format_RGB32).
// Returns an empty string on success, else what failed.
QString decodeClip(const QString& path, const std::function<void(int, const QImage&)>& each);

}  // namespace petgen
