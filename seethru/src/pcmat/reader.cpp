#include "pcmat/reader.h"

#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace seethru::pcmat {

namespace {

bool readFromImage(const void* source, std::uint64_t offset, std::size_t length, void* out) {
    const auto* bytes = static_cast<const std::vector<std::uint8_t>*>(source);
    if (offset > bytes->size() || length > bytes->size() - offset) {
        return false;
    }
    if (length != 0) {
        std::memcpy(out, bytes->data() + offset, length);
    }
    return true;
}

// The whole range, across short reads and interruptions.
bool readFromFile(int fd, std::uint64_t offset, std::size_t length, void* out) {
    auto* to = static_cast<char*>(out);
    while (length > 0) {
        const ssize_t got = ::pread(fd, to, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        to += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool readFromOpenFile(const void* source, std::uint64_t offset, std::size_t length, void* out) {
    return readFromFile(*static_cast<const int*>(source), offset, length, out);
}

}  // namespace

std::optional<Reader> Reader::Open(const std::string& path, OpenFailure* failure) {
    const auto refuse = [failure](OpenFailure why) -> std::optional<Reader> {
        if (failure != nullptr) {
            *failure = why;
        }
        return std::nullopt;
    };
    // A regular file whose size can be read and is at least 128; the size is taken from
    // the open file, so that what is checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return refuse(OpenFailure::unreadable);
    }
    std::shared_ptr<const int> file(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return refuse(OpenFailure::unreadable);
    }
    if (info.st_size < static_cast<off_t>(kHeaderSize)) {
        return refuse(OpenFailure::corrupt);
    }
    Reader reader;
    switch (Parse(reader, static_cast<std::uint64_t>(info.st_size), readFromOpenFile, &fd)) {
        case Parsed::unreadable:
            return refuse(OpenFailure::unreadable);
        case Parsed::corrupt:
            return refuse(OpenFailure::corrupt);
        case Parsed::ok:
            break;
    }
    reader._file = std::move(file);
    return reader;
}

std::optional<Reader> Reader::FromBytes(std::vector<std::uint8_t> bytes) {
    Reader reader;
    if (Parse(reader, bytes.size(), readFromImage, &bytes) != Parsed::ok) {
        return std::nullopt;
    }
    reader._bytes = std::move(bytes);
    return reader;
}

Reader::Parsed Reader::Parse(Reader& reader, std::uint64_t size, ReadAt read, const void* source) {
    if (size < kHeaderSize) {
        return Parsed::corrupt;
    }
    reader._size = size;
    if (!read(source, 0, sizeof(Header), &reader._header)) {
        return Parsed::unreadable;
    }
    const Header& h = reader._header;

    // Magic, header size, canvas edges (unsigned, so 0 fails).
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.headerSize != kHeaderSize ||
        h.canvasWidth - 1 >= kMaxCanvasEdge || h.canvasHeight - 1 >= kMaxCanvasEdge) {
        return Parsed::corrupt;
    }
    // The index lies inside the file and holds exactly frame count entries.
    const std::uint64_t indexOffset = h.indexOffset;
    const std::uint64_t indexLength = h.indexLength;
    if (indexOffset > size || indexLength > size - indexOffset ||
        indexLength != static_cast<std::uint64_t>(h.frameCount) * kIndexEntrySize) {
        return Parsed::corrupt;
    }
    // Copy the entries out of the file.
    reader._entries.resize(h.frameCount);
    if (!read(source, indexOffset, static_cast<std::size_t>(indexLength), reader._entries.data())) {
        return Parsed::unreadable;
    }
    // The metadata lies inside the file.
    const std::uint64_t metadataOffset = h.metadataOffset;
    const std::uint64_t metadataLength = h.metadataLength;
    if (metadataOffset > size || metadataLength > size - metadataOffset) {
        return Parsed::corrupt;
    }
    reader._metadata.resize(static_cast<std::size_t>(metadataLength));
    if (!read(source, metadataOffset, reader._metadata.size(), reader._metadata.data())) {
        return Parsed::unreadable;
    }
    return Parsed::ok;
}

bool Reader::_readBlock(std::uint64_t offset, std::size_t length, std::uint8_t* out) const {
    return _file ? readFromFile(*_file, offset, length, out)
                 : readFromImage(&_bytes, offset, length, out);
}

bool Reader::ReadFrame(std::uint32_t index, std::vector<std::uint8_t>& out) const {
    if (index >= _header.frameCount) {
        return false;
    }
    const FrameIndex& entry = _entries[index];
    if (entry.dataOffset > _size || entry.compressedSize > _size - entry.dataOffset) {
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
    // One block buffer per thread: frames are read by the ticker and by hit tests.
    thread_local std::vector<std::uint8_t> block;
    block.resize(entry.compressedSize);
    if (!_readBlock(entry.dataOffset, block.size(), block.data())) {
        return false;
    }
    out.resize(entry.rawSize);
    // LZ4 is given valid pointers even for empty buffers.
    char empty = 0;
    char* destination = out.empty() ? &empty : reinterpret_cast<char*>(out.data());
    const char* compressed = block.empty() ? &empty : reinterpret_cast<const char*>(block.data());
    const int decoded =
        LZ4_decompress_safe(compressed, destination, static_cast<int>(entry.compressedSize),
                            static_cast<int>(entry.rawSize));
    return decoded >= 0 && static_cast<std::uint32_t>(decoded) == entry.rawSize;
}

}  // namespace seethru::pcmat
