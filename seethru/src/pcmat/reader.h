#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcmat/format.h"

namespace seethru::pcmat {

// Reads one matte cache file. Open loads the whole file into memory and
// validates the header and the index; the file is never touched again. ReadFrame
// decompresses one frame into a caller-owned buffer.
//
// Any file that is not a complete matte cache file is refused (empty optional, or false
// from ReadFrame) without reading outside the loaded bytes; there is no message. The
// region of an entry is not checked against the canvas: that belongs to the consumer.
// A Reader is a value; const member functions may be called from several threads.
// Why Open refused a file: `unreadable` when it is not a regular file or could not be
// read whole (it may be fine), `corrupt` when its bytes were read and are not a matte
// cache file (shorter than the header, or failing a check of FromBytes).
enum class OpenFailure { unreadable, corrupt };

class Reader {
  public:
    // Loads and validates `path`. Empty when the file is shorter than 128 bytes, cannot
    // be read whole, or fails a check of FromBytes; then `failure`, when given, says which.
    static std::optional<Reader> Open(const std::string& path, OpenFailure* failure = nullptr);

    // Validates a file image already in memory (the same checks as Open makes after reading):
    // magic, header size 128, canvas edges 1..8192, the index inside the file with
    // length = frame count * 48, the metadata inside the file.
    static std::optional<Reader> FromBytes(std::vector<std::uint8_t> bytes);

    // Fills `out` (resized to the entry's raw size) with the raw frame: premultiplied
    // BGRA rows of region width pixels, region height rows. False when index >= frame
    // count, when the block lies outside the file, when the raw size exceeds
    // canvas width * height * 4, or when LZ4 does not return exactly the raw size.
    bool ReadFrame(std::uint32_t index, std::vector<std::uint8_t>& out) const;

    const Header& header() const { return _header; }
    std::uint32_t canvasWidth() const { return _header.canvasWidth; }
    std::uint32_t canvasHeight() const { return _header.canvasHeight; }
    std::uint32_t ticksPerSecond() const { return _header.ticksPerSecond; }
    std::uint32_t frameCount() const { return _header.frameCount; }
    const std::vector<FrameIndex>& entries() const { return _entries; }
    // The metadata text, not interpreted.
    const std::string& metadata() const { return _metadata; }
    std::uint64_t fileSize() const { return _bytes.size(); }

  private:
    Reader() = default;

    Header _header{};
    std::vector<FrameIndex> _entries;
    std::string _metadata;
    std::vector<std::uint8_t> _bytes;  // the whole file
};

}  // namespace seethru::pcmat
