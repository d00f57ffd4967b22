#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kibmat {

// Encodes straight (not premultiplied) RGBA rows, width * 4 bytes each without gaps, as a
// PNG file (FFmpeg's PNG encoder) and writes it to `path`. False with a reason in `error`.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height,
              std::string& error);

}  // namespace kibmat
