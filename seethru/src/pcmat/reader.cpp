#include "pcmat/reader.h"

#include <lz4.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace seethru::pcmat {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<Reader> Reader::Open(const std::string& path, OpenFailure* failure) {
    const auto refuse = [failure](OpenFailure why) -> std::optional<Reader> {
        if (failure != nullptr) {
            *failure = why;
        }
        return std::nullopt;
    };
    // 1. A regular file whose size can be read and is at least 128.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return refuse(OpenFailure::unreadable);
    }
    if (info.st_size < static_cast<off_t>(kHeaderSize)) {
        return refuse(OpenFailure::corrupt);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > std::numeric_limits<std::size_t>::max()) {
        return refuse(OpenFailure::unreadable);
    }
    // 2. The whole file is read; the number of bytes read equals the size.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return refuse(OpenFailure::unreadable);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return refuse(OpenFailure::unreadable);
    }
    std::optional<Reader> reader = FromBytes(std::move(bytes));
    if (!reader) {
        return refuse(OpenFailure::corrupt);
    }
    return reader;
}

std::optional<Reader> Reader::FromBytes(std::vector<std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    if (size < kHeaderSize) {
        return std::nullopt;
    }
    Reader reader;
    std::memcpy(&reader._header, bytes.data(), sizeof(Header));
    const Header& h = reader._header;

    // 3. Magic, header size, canvas edges (unsigned, so 0 fails).
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.headerSize != kHeaderSize ||
        h.canvasWidth - 1 >= kMaxCanvasEdge || h.canvasHeight - 1 >= kMaxCanvasEdge) {
        return std::nullopt;
    }
    // 4. The index lies inside the file and holds exactly frame count entries.
    const std::uint64_t indexOffset = h.indexOffset;
    const std::uint64_t indexLength = h.indexLength;
    if (indexOffset > size || indexLength > size - indexOffset ||
        indexLength != static_cast<std::uint64_t>(h.frameCount) * kIndexEntrySize) {
        return std::nullopt;
    }
    // 5. Copy the entries out of the file image.
    reader._entries.resize(h.frameCount);
    if (indexLength != 0) {
        std::memcpy(reader._entries.data(), bytes.data() + indexOffset,
                    static_cast<std::size_t>(indexLength));
    }
    // 6. The metadata lies inside the file.
    const std::uint64_t metadataOffset = h.metadataOffset;
    const std::uint64_t metadataLength = h.metadataLength;
    if (metadataOffset > size || metadataLength > size - metadataOffset) {
        return std::nullopt;
    }
    reader._metadata.assign(reinterpret_cast<const char*>(bytes.data()) + metadataOffset,
                            static_cast<std::size_t>(metadataLength));
    reader._bytes = std::move(bytes);
    return reader;
}

bool Reader::ReadFrame(std::uint32_t index, std::vector<std::uint8_t>& out) const {
    if (index >= _header.frameCount) {
        return false;
    }
    const FrameIndex& entry = _entries[index];
    const std::uint64_t size = _bytes.size();
    if (entry.dataOffset > size || entry.compressedSize > size - entry.dataOffset) {
        return false;
    }
    const std::uint64_t canvasBytes =
        static_cast<std::uint64_t>(_header.canvasWidth) * _header.canvasHeight * 4;
    if (entry.rawSize > canvasBytes) {
        return false;
    }
    // LZ4 takes int sizes. The raw size is bounded by 8192 * 8192 * 4 above; a block
    // longer than INT_MAX cannot be one that the writer produced.
    if (entry.compressedSize > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    out.resize(entry.rawSize);
    // LZ4 is given a valid pointer even for an empty output.
    char empty = 0;
    char* destination = out.empty() ? &empty : reinterpret_cast<char*>(out.data());
    const int decoded = LZ4_decompress_safe(
        reinterpret_cast<const char*>(_bytes.data() + entry.dataOffset), destination,
        static_cast<int>(entry.compressedSize), static_cast<int>(entry.rawSize));
    return decoded >= 0 && static_cast<std::uint32_t>(decoded) == entry.rawSize;
}

}  // namespace seethru::pcmat
