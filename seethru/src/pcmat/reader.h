#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pcmat/format.h"

namespace seethru::pcmat {

// Reads one matte cache file. Open validates the header, the index and the metadata
// and keeps the file open; ReadFrame reads one frame's block from it and decompresses it
// into a caller-owned buffer. Only the frame being read is in memory: a clip's file runs
// to tens of megabytes, and a pet keeps two or three clips open. Cache files are
// replaced by renaming, never written in place, so an open file stays as it was
// validated.
//
// Any file that is not a complete matte cache file is refused (empty optional, or false
// from ReadFrame) without reading outside the file; there is no message. The region of
// an entry is not checked against the canvas: that belongs to the consumer.
// A Reader is a value (copies share the open file); const member functions may be called
// from several threads.
// Why Open refused a file: `unreadable` when it is not a regular file or its header,
// index or metadata could not be read (it may be fine), `corrupt` when they were read and
// do not make a matte cache file (shorter than the header, or failing a check of FromBytes).
enum class OpenFailure { unreadable, corrupt };

class Reader {
  public:
    // Opens and validates `path`. Empty when the file is shorter than 128 bytes, cannot
    // be read, or fails a check of FromBytes; then `failure`, when given, says which.
    static std::optional<Reader> Open(const std::string& path, OpenFailure* failure = nullptr);

    // Validates a file image already in memory (the same checks as Open makes after reading):
    // magic, header size 128, canvas edges 1..8192, the index inside the file with
    // length = frame count * 48, the metadata inside the file.
    static std::optional<Reader> FromBytes(std::vector<std::uint8_t> bytes);

    // Fills `out` (resized to the entry's raw size) with the raw frame: premultiplied
    // BGRA rows of region width pixels, region height rows. False when index >= frame
    // count, when the block lies outside the file or cannot be read, when the raw size
    // exceeds canvas width * height * 4, or when LZ4 does not return exactly the raw size.
    bool ReadFrame(std::uint32_t index, std::vector<std::uint8_t>& out) const;

    const Header& header() const { return _header; }
    std::uint32_t canvasWidth() const { return _header.canvasWidth; }
    std::uint32_t canvasHeight() const { return _header.canvasHeight; }
    std::uint32_t ticksPerSecond() const { return _header.ticksPerSecond; }
    std::uint32_t frameCount() const { return _header.frameCount; }
    const std::vector<FrameIndex>& entries() const { return _entries; }
    // The metadata text, not interpreted.
    const std::string& metadata() const { return _metadata; }
    std::uint64_t fileSize() const { return _size; }

  private:
    Reader() = default;
    // Reads `length` bytes at `offset` of the file or its image into `out`.
    using ReadAt = bool (*)(const void* source, std::uint64_t offset, std::size_t length,
                            void* out);
    enum class Parsed { ok, unreadable, corrupt };
    // The checks of FromBytes over a file of `size` bytes read through `read`.
    static Parsed Parse(Reader& reader, std::uint64_t size, ReadAt read, const void* source);
    bool _readBlock(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;

    Header _header{};
    std::vector<FrameIndex> _entries;
    std::string _metadata;
    std::uint64_t _size = 0;
    std::vector<std::uint8_t> _bytes;  // the file image, when made by FromBytes
    std::shared_ptr<const int> _file;  // the open file's descriptor, when made by Open
};

}  // namespace seethru::pcmat
