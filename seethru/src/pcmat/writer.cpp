/*
 * Writes the cache file front to back in one pass and returns to the start once, for the header.
 * The constructor reserves the header's place, AddFrame appends blocks and notes where each one
 * landed, and Finish turns those notes into the index before it replaces the zeros. _offset tracks
 * the file position by hand, so it holds only while each block goes through AddFrame in order. A
 * _fd of -1 marks a writer that has no file or is finished, and both AddFrame and Finish then
 * return false.
 */
#include "pcmat/writer.h"

#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace seethru::pcmat {

namespace {

// Deletes the destination; errors are ignored. Only a regular file is deleted: a writer
// pointed at a device such as /dev/full must not remove the device node.
void RemoveDestination(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::remove(path.c_str());
    }
}

}  // namespace

Writer::Writer(std::string path, std::uint32_t width, std::uint32_t height,
               std::uint32_t ticksPerSecond)
    : _path(std::move(path)) {
    _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (_fd < 0) {
        return;
    }
    std::memcpy(_header.magic, kMagic, sizeof kMagic);
    _header.version = kVersion;
    _header.headerSize = kHeaderSize;
    _header.constantOne = kConstantOne;
    _header.canvasWidth = width;
    _header.canvasHeight = height;
    _header.ticksPerSecond = ticksPerSecond;

    const Header placeholder{};  // all zeros until Finish writes the real header
    if (!_writeAll(&placeholder, sizeof placeholder)) {
        FailFinish();
        return;
    }
    _offset = kHeaderSize;
}

Writer::~Writer() {
    _close();
}

// Resetting _fd makes a second call do nothing, so the destructor may run after Finish or
// FailFinish without closing a descriptor number that has since been reused.
void Writer::_close() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

bool Writer::_writeAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A short write resumes where it stopped: if 60 of 100 bytes go out, the next round writes 40
    // from byte 60. A return of 0 counts as failure, since retrying it could loop forever. Size 0
    // succeeds without reading data, which Finish relies on for empty metadata.
    while (size > 0) {
        const ssize_t written = ::write(_fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool Writer::AddFrame(const std::uint8_t* pixels, std::size_t size, std::uint64_t presentationTime,
                      std::uint64_t duration, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                      std::uint16_t height) {
    if (size == 0 || _fd < 0) {
        return false;
    }
    // LZ4 blocks hold at most LZ4_MAX_INPUT_SIZE bytes; the index holds a u32 raw size.
    if (size > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
        return false;
    }
    const int sourceSize = static_cast<int>(size);
    const int bound = LZ4_compressBound(sourceSize);
    // The buffer only grows, so later frames reuse it. LZ4 gets the full bound as capacity, so
    // even incompressible pixels fit.
    if (_compressed.size() < static_cast<std::size_t>(bound)) {
        _compressed.resize(static_cast<std::size_t>(bound));
    }
    const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(pixels),
                                                _compressed.data(), sourceSize, bound);
    if (compressed < 1) {
        return false;
    }
    if (!_writeAll(_compressed.data(), static_cast<std::size_t>(compressed))) {
        return false;
    }
    // The entry is recorded only after its block is written whole. With a first block of 500
    // bytes, its dataOffset is 128 and the next block's is 628.
    FrameIndex entry;
    entry.presentationTime = presentationTime;
    entry.duration = duration;
    entry.dataOffset = _offset;
    entry.compressedSize = static_cast<std::uint32_t>(compressed);
    entry.rawSize = static_cast<std::uint32_t>(size);
    entry.regionX = x;
    entry.regionY = y;
    entry.regionWidth = width;
    entry.regionHeight = height;
    _entries.push_back(entry);
    _offset += static_cast<std::uint64_t>(compressed);
    return true;
}

bool Writer::Finish(std::string_view metadata) {
    if (_fd < 0) {
        return false;
    }
    // The index starts where the last block ended. Two blocks of 500 and 300 bytes give
    // indexOffset 928, indexLength 96 and metadataOffset 1024.
    _header.frameCount = static_cast<std::uint32_t>(_entries.size());
    _header.indexOffset = _offset;
    _header.indexLength = static_cast<std::uint64_t>(_entries.size()) * kIndexEntrySize;
    if (!_writeAll(_entries.data(), _entries.size() * sizeof(FrameIndex))) {
        FailFinish();
        return false;
    }
    _header.metadataOffset = _header.indexOffset + _header.indexLength;
    _header.metadataLength = metadata.size();
    if (!_writeAll(metadata.data(), metadata.size())) {
        FailFinish();
        return false;
    }
    if (::lseek(_fd, 0, SEEK_SET) != 0 || !_writeAll(&_header, sizeof _header)) {
        FailFinish();
        return false;
    }
    // On disk before anyone renames it into place: after a power cut the name must never
    // stand for a file whose blocks were not written yet (empty, or zeros).
    if (::fsync(_fd) != 0) {
        FailFinish();
        return false;
    }
    // _fd is cleared before the result is tested, so the destructor does not close it again.
    const int closed = ::close(_fd);
    _fd = -1;
    if (closed != 0) {
        RemoveDestination(_path);
        return false;
    }
    return true;
}

void Writer::FailFinish() {
    _close();
    RemoveDestination(_path);
}

}  // namespace seethru::pcmat
