#pragma once
// Writes a clip as H.264 yuv420p in an .mp4, with fixed settings so that the same frames
// always give the same bytes.

#include <QImage>
#include <QString>
#include <functional>

namespace petgen {

struct EncodeSettings {
    int edge = 960;
    int fps = 24;
    int crf = 24;
};

// `frame(i)` returns frame i (edge x edge, any RGB format) for i in [0, frames).
// Returns an empty string on success, else what failed.
QString encodeClip(const QString& path, int frames, const std::function<QImage(int)>& frame,
                   const EncodeSettings& settings);

}  // namespace petgen
