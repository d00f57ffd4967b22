#pragma once

// The matte cache file (".kibmat"). Byte tables: docs/matte-cache-format.md.
//
//   offset 0      Header, 128 bytes
//   offset 128    one LZ4 block per frame, back to back, in frame order
//   index offset  one FrameIndex (48 bytes) per frame, in frame order
//   meta offset   UTF-8 JSON text, no terminator
//
// All integers are little-endian. The structs below are the on-disk layout itself; the
// reader and writer copy them in and out with memcpy, which is only correct on a
// little-endian machine (asserted here).

#include <bit>
#include <cstddef>
#include <cstdint>

// pcmat: the premultiplied, compressed matte cache file format.
namespace seethru::pcmat {

static_assert(std::endian::native == std::endian::little,
              "the matte cache file is little-endian and copied byte for byte");

inline constexpr char kMagic[8] = {'K', 'I', 'B', 'M', 'A', 'T', '1', '\0'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kHeaderSize = 128;
inline constexpr std::uint32_t kConstantOne = 1;
inline constexpr std::uint32_t kMaxCanvasEdge = 8192;
inline constexpr std::uint32_t kIndexEntrySize = 48;

#pragma pack(push, 1)
// The 128-byte header. The 64-bit fields at 36, 44, 52 and 60 are not aligned to 8:
// the header is a packed byte layout. Read fields by value (never bind a reference).
struct Header {
    char magic[8];                 // "KIBMAT1\0"
    std::uint32_t version;         // 1 (not validated by readers)
    std::uint32_t headerSize;      // 128
    std::uint32_t constantOne;     // always 1 (not validated)
    std::uint32_t canvasWidth;     // 1 .. 8192
    std::uint32_t canvasHeight;    // 1 .. 8192
    std::uint32_t ticksPerSecond;  // time base of the index; the pipeline writes 10000000
    std::uint32_t frameCount;      // number of index entries
    std::uint64_t indexOffset;     // file offset of the first index entry
    std::uint64_t indexLength;     // frameCount * 48
    std::uint64_t metadataOffset;  // file offset of the metadata text
    std::uint64_t metadataLength;  // bytes of metadata text
    std::uint8_t reserved[60];     // zero
};
#pragma pack(pop)

static_assert(sizeof(Header) == kHeaderSize);
static_assert(offsetof(Header, version) == 8);
static_assert(offsetof(Header, headerSize) == 12);
static_assert(offsetof(Header, constantOne) == 16);
static_assert(offsetof(Header, canvasWidth) == 20);
static_assert(offsetof(Header, canvasHeight) == 24);
static_assert(offsetof(Header, ticksPerSecond) == 28);
static_assert(offsetof(Header, frameCount) == 32);
static_assert(offsetof(Header, indexOffset) == 36);
static_assert(offsetof(Header, indexLength) == 44);
static_assert(offsetof(Header, metadataOffset) == 52);
static_assert(offsetof(Header, metadataLength) == 60);
static_assert(offsetof(Header, reserved) == 68);

// One frame index entry, 48 bytes. Its fields happen to be naturally aligned, so no
// packing is needed; the asserts pin the layout all the same.
struct FrameIndex {
    std::uint64_t presentationTime = 0;  // ticks (header time base) from the clip's start
    std::uint64_t duration = 0;          // ticks
    std::uint64_t dataOffset = 0;        // file offset of this frame's LZ4 block
    std::uint32_t compressedSize = 0;    // bytes of the LZ4 block
    std::uint32_t rawSize = 0;           // regionWidth * regionHeight * 4
    std::uint16_t regionX = 0;           // left edge of the stored region on the canvas
    std::uint16_t regionY = 0;           // top edge
    std::uint16_t regionWidth = 0;
    std::uint16_t regionHeight = 0;
    std::uint64_t reserved = 0;  // zero

    friend bool operator==(const FrameIndex&, const FrameIndex&) = default;
};

static_assert(sizeof(FrameIndex) == kIndexEntrySize);
static_assert(offsetof(FrameIndex, duration) == 8);
static_assert(offsetof(FrameIndex, dataOffset) == 16);
static_assert(offsetof(FrameIndex, compressedSize) == 24);
static_assert(offsetof(FrameIndex, rawSize) == 28);
static_assert(offsetof(FrameIndex, regionX) == 32);
static_assert(offsetof(FrameIndex, regionY) == 34);
static_assert(offsetof(FrameIndex, regionWidth) == 36);
static_assert(offsetof(FrameIndex, regionHeight) == 38);
static_assert(offsetof(FrameIndex, reserved) == 40);

}  // namespace seethru::pcmat
