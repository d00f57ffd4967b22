#pragma once

// The two benchmark clips of issue 5: 960 x 960, 5 s at 24 fps, H.264 in MP4, a pet on
// a green backdrop. "cartoon" is flat colour (a drawn pet, cheap to decode); "camera" has
// a lit backdrop, textured fur and fresh sensor noise in every frame (a filmed pet,
// expensive to decode). Both are deterministic: the same bytes on every run.

#include <string>

namespace seethru_bench {

inline constexpr int kClipEdge = 960;
inline constexpr int kClipFrames = 120;  // 5 s at 24 fps

// Writes `<directory>/cartoon.mp4` and `<directory>/camera.mp4`. False with a reason.
bool WriteBenchClips(const std::string& directory, std::string* error);

}  // namespace seethru_bench
