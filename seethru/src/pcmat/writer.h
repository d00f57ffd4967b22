#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pcmat/format.h"

namespace seethru::pcmat {

// Writes one matte cache file: a placeholder header, the frames' LZ4 blocks
// as they are added, then the index, the metadata and the real header in Finish.
//
// Failure is reported by false results, never by exceptions for I/O errors. Only a
// `true` from Finish leaves a valid file; a writer that is abandoned (a failed AddFrame,
// or destroyed without Finish) leaves a file whose header is all zeros, which every
// reader refuses. One writer is used by one thread.
class Writer {
  public:
    // Creates or truncates `path` and writes 128 zero bytes. When the file cannot be
    // created, or the placeholder cannot be written whole (the file is then deleted), the
    // writer holds no file: test hasFile() before use.
    Writer(std::string path, std::uint32_t width, std::uint32_t height,
           std::uint32_t ticksPerSecond);
    // Closes the file if still open; deletes nothing.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool hasFile() const { return _fd >= 0; }

    // Appends one frame: `pixels` is the raw frame (`size` bytes: width * height * 4 of
    // premultiplied BGRA). False when size is 0, when there is no file, when compression
    // yields nothing or when the block is not written whole; the file then stays open
    // and the caller abandons the writer.
    bool AddFrame(const std::uint8_t* pixels, std::size_t size, std::uint64_t presentationTime,
                  std::uint64_t duration, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                  std::uint16_t height);

    // Writes the index, the metadata and the header, syncs the file to disk and closes
    // it. False when there is no file, on a short write or a failed sync (the destination
    // is then deleted, FailFinish) and when closing reports an error (deleted too).
    bool Finish(std::string_view metadata);

    // Closes the file if open and deletes the destination (deletion errors ignored; only
    // a regular file is deleted, never a device or a pipe).
    void FailFinish();

    // The header as built so far and the entries added so far (for tests and tools).
    const Header& header() const { return _header; }
    const std::vector<FrameIndex>& entries() const { return _entries; }

  private:
    bool _writeAll(const void* data, std::size_t size);
    void _close();

    // The open output, or -1. Written without a user-space buffer, so that a failed or
    // short write is seen by the step that made it.
    int _fd = -1;
    std::string _path;  // the destination
    Header _header{};   // being built; written last, at offset 0
    std::vector<FrameIndex> _entries;
    std::uint64_t _offset = 0;      // where the next block goes (starts at 128)
    std::vector<char> _compressed;  // compression buffer, LZ4_compressBound(size) bytes
};

}  // namespace seethru::pcmat
