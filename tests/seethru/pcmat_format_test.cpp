// The matte cache file: write a file, change one thing, assert what the reader
// says.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pcmat/format.h"
#include "pcmat/reader.h"
#include "pcmat/writer.h"
#include "support/file_size_limit.h"
#include "support/seethru_test_support.h"

namespace {

using seethru::pcmat::FrameIndex;
using seethru::pcmat::Reader;
using seethru::pcmat::Writer;
using seethru_test::ReadBytes;
using seethru_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Field offsets of the header and of an index entry.
constexpr std::size_t kVersion = 8, kHeaderSize = 12, kConstant = 16, kWidth = 20, kHeight = 24,
                      kTicks = 28, kCount = 32, kIndexOffset = 36, kIndexLength = 44,
                      kMetaOffset = 52, kMetaLength = 60, kReserved = 68;
// The offsets count from the start of an entry, not of the file, and Entry() turns them into file
// offsets. Times, data offset and the reserved field take 8 bytes, the two sizes 4 and the four
// region fields 2, so the last field starts at 40 and ends at 48.
constexpr std::size_t kEntryTime = 0, kEntryDuration = 8, kEntryData = 16, kEntryCompressed = 24,
                      kEntryRaw = 28, kEntryX = 32, kEntryY = 34, kEntryW = 36, kEntryH = 38,
                      kEntryReserved = 40;

// Builds the value from the highest byte down, so the result is little-endian whatever the byte
// order of the host: bytes 80 00 00 00 (hex) give 128. The at() calls throw on a file that is too
// short, which fails the test instead of reading past the vector.
std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    }
    return v;
}
std::uint64_t GetU64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    }
    return v;
}
// Both bytes are promoted to int before the shift, so the high byte is not lost, and the cast
// brings the sum back to 16 bits.
std::uint16_t GetU16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// Overwrites four bytes in place, lowest first, and never grows the vector. An offset past the end
// throws, so a change made by a test cannot alter the file's length by accident.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void PutU64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A raw frame of w x h pixels whose bytes follow from a seed.
Bytes RawFrame(int w, int h, int seed) {
    // The cast comes first so that the whole product is computed as size_t and not as int.
    Bytes raw(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // i / 4 is the pixel number, so pixels 0, 7, 14 and so on are four zero bytes and the
        // others vary with position and seed. Byte 4 with seed 1 is 4 * 31 + 17 = 141. A 1 x 1
        // frame holds pixel 0 alone and is therefore all zero for any seed.
        raw[i] = static_cast<std::uint8_t>((i / 4) % 7 == 0 ? 0 : (i * 31 + seed * 17) & 0xFF);
    }
    return raw;
}

// Keeps the finished file next to the uncompressed frames that went into it, so that a test can
// damage the first and compare what is read with the second.
struct Written {
    Bytes bytes;
    std::vector<Bytes> frames;
};

// The writer stores this text as it is, without a terminating zero; the tests take its length with
// strlen.
constexpr char kMetadata[] = R"({"pipeline":"kibbo-green-matte-3","frames":3})";

// A valid file: canvas 64 x 48, three frames with different regions.
class PcmatFormat : public ::testing::Test {
  protected:
    // Writes the valid file once for each test. A failed ASSERT in here also keeps the test body
    // from running, so the tests may rely on a complete file in _file.
    void SetUp() override {
        Writer writer(_dir / "clip.kibmat", 64, 48, 10000000);
        ASSERT_TRUE(writer.hasFile());
        // The three regions need 4, 800 and 9936 raw bytes. The last one ends exactly at the
        // canvas corner, since 10 + 54 = 64 and 2 + 46 = 48.
        const struct {
            int x, y, w, h;
        } regions[] = {{0, 0, 1, 1}, {3, 4, 20, 10}, {10, 2, 54, 46}};
        for (int i = 0; i < 3; ++i) {
            const auto& r = regions[i];
            Bytes raw = RawFrame(r.w, r.h, i);
            // The ull suffix makes the start times 64-bit: 0, 416667 and 833334.
            ASSERT_TRUE(
                writer.AddFrame(raw.data(), raw.size(), 416667ull * i, 416667, r.x, r.y, r.w, r.h));
            // The frame is moved away only after AddFrame has read it through raw.data().
            _file.frames.push_back(std::move(raw));
        }
        // Finish has to come before the file is read back, because the real header, the index and
        // the metadata are not on disk until then.
        ASSERT_TRUE(writer.Finish(kMetadata));
        _file.bytes = ReadBytes(_dir / "clip.kibmat");
    }

    // Applies the change to a fresh copy, so each call starts from the valid file and changes do
    // not add up within a test. Nothing is written to disk; the result is empty when the reader
    // refuses the bytes.
    std::optional<Reader> OpenChanged(const std::function<void(Bytes&)>& change) const {
        Bytes copy = _file.bytes;
        change(copy);
        return Reader::FromBytes(std::move(copy));
    }

    std::uint64_t IndexOffset() const { return GetU64(_file.bytes, kIndexOffset); }
    // Gives the absolute position of a field of entry i. For kEntryX of entry 1 that is the index
    // offset + 48 + 32. The offset comes from the unchanged file, so it stays right inside a
    // change that has already altered the copy's header.
    std::size_t Entry(int i, std::size_t field) const {
        return static_cast<std::size_t>(IndexOffset()) + static_cast<std::size_t>(i) * 48 + field;
    }

    TempDir _dir;
    Written _file;
};

// The two sizes are checked while compiling, so padding added to a struct breaks the build. The
// comparison of the magic covers 8 bytes because the terminating zero belongs to it.
TEST(PcmatLayout, PackedSizesAreTheFileFormats) {
    static_assert(sizeof(seethru::pcmat::Header) == 128);
    static_assert(sizeof(seethru::pcmat::FrameIndex) == 48);
    EXPECT_EQ(0, std::memcmp(seethru::pcmat::kMagic, "KIBMAT1\0", 8));
}

TEST_F(PcmatFormat, HeaderBytesAreLittleEndianAtTheStatedOffsets) {
    const Bytes& b = _file.bytes;
    ASSERT_GE(b.size(), 128u);
    // The length 8 is passed explicitly; without it the string would stop before the zero byte and
    // hold only 7 characters.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("KIBMAT1\0", 8));
    EXPECT_EQ(GetU32(b, kVersion), 1u);
    EXPECT_EQ(GetU32(b, kHeaderSize), 128u);
    EXPECT_EQ(GetU32(b, kConstant), 1u);
    EXPECT_EQ(GetU32(b, kWidth), 64u);
    EXPECT_EQ(GetU32(b, kHeight), 48u);
    EXPECT_EQ(GetU32(b, kTicks), 10000000u);
    EXPECT_EQ(GetU32(b, kCount), 3u);
    // The index length counts bytes, not entries: 3 * 48 = 144.
    EXPECT_EQ(GetU64(b, kIndexLength), 3u * 48u);
    EXPECT_EQ(GetU64(b, kMetaOffset), IndexOffset() + 3 * 48);
    EXPECT_EQ(GetU64(b, kMetaLength), std::strlen(kMetadata));
    for (std::size_t i = kReserved; i < 128; ++i) {
        EXPECT_EQ(b[i], 0) << "reserved byte " << i;
    }
    // Blocks back to back from 128, then the index, then the metadata, then nothing.
    std::uint64_t expected = 128;
    // Each block must start where the one before it ended, so the running sum of the compressed
    // sizes predicts every data offset and, after the last block, the index offset.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetU64(b, Entry(i, kEntryData)), expected);
        expected += GetU32(b, Entry(i, kEntryCompressed));
        EXPECT_EQ(GetU64(b, Entry(i, kEntryReserved)), 0u);
    }
    EXPECT_EQ(IndexOffset(), expected);
    // Together with the metadata offset checked above, the exact size rules out padding and
    // trailing bytes.
    EXPECT_EQ(b.size(), IndexOffset() + 3 * 48 + std::strlen(kMetadata));
    EXPECT_EQ(std::string(b.end() - static_cast<std::ptrdiff_t>(std::strlen(kMetadata)), b.end()),
              kMetadata);
}

TEST_F(PcmatFormat, IndexEntriesHoldTimesSizesAndRegions) {
    const Bytes& b = _file.bytes;
    EXPECT_EQ(GetU64(b, Entry(1, kEntryTime)), 416667u);
    EXPECT_EQ(GetU64(b, Entry(2, kEntryTime)), 833334u);
    EXPECT_EQ(GetU64(b, Entry(1, kEntryDuration)), 416667u);
    // The raw size follows from the region, not from the canvas: 20 x 10 pixels of 4 bytes make
    // 800.
    EXPECT_EQ(GetU32(b, Entry(1, kEntryRaw)), 20u * 10u * 4u);
    EXPECT_EQ(GetU16(b, Entry(1, kEntryX)), 3);
    EXPECT_EQ(GetU16(b, Entry(1, kEntryY)), 4);
    EXPECT_EQ(GetU16(b, Entry(1, kEntryW)), 20);
    EXPECT_EQ(GetU16(b, Entry(1, kEntryH)), 10);
}

TEST_F(PcmatFormat, RoundTripGivesBackEveryFrame) {
    const auto reader = Reader::Open(_dir / "clip.kibmat");
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->canvasWidth(), 64u);
    EXPECT_EQ(reader->canvasHeight(), 48u);
    EXPECT_EQ(reader->ticksPerSecond(), 10000000u);
    EXPECT_EQ(reader->frameCount(), 3u);
    EXPECT_EQ(reader->metadata(), kMetadata);
    ASSERT_EQ(reader->entries().size(), 3u);
    EXPECT_EQ(reader->entries()[2].regionWidth, 54);
    Bytes out;
    // One buffer serves all three frames, which grow from 4 to 800 to 9936 bytes, so what an
    // earlier call left in it must not show in the next.
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader->ReadFrame(i, out)) << i;
        EXPECT_EQ(out, _file.frames[i]) << i;
    }
}

// The two ways to open a file must agree, because most tests here damage bytes in memory and use
// FromBytes, while the pipeline's files are opened by path.
TEST_F(PcmatFormat, OpenAndFromBytesAgree) {
    const auto fromFile = Reader::Open(_dir / "clip.kibmat");
    const auto fromBytes = Reader::FromBytes(_file.bytes);
    ASSERT_TRUE(fromFile && fromBytes);
    EXPECT_EQ(fromFile->entries(), fromBytes->entries());
    EXPECT_EQ(fromFile->metadata(), fromBytes->metadata());
}

// The reader keeps the file it validated open and reads frames from it as asked: the
// cache's files are removed or replaced by renaming, which leaves that file as it was.
TEST_F(PcmatFormat, ReaderKeepsReadingTheFileItValidated) {
    const auto reader = Reader::Open(_dir / "clip.kibmat");
    ASSERT_TRUE(reader);
    // Removing the file takes away only its name. An open file stays readable on POSIX systems
    // until it is closed, so frame 2 is still there.
    std::filesystem::remove(_dir / "clip.kibmat");
    Bytes out;
    EXPECT_TRUE(reader->ReadFrame(2, out));
    EXPECT_EQ(out, _file.frames[2]);

    {
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before it is opened again below.
        std::ofstream(_dir / "clip.kibmat", std::ios::binary)
            .write(reinterpret_cast<const char*>(_file.bytes.data()),
                   static_cast<std::streamsize>(_file.bytes.size()));
    }
    const auto second = Reader::Open(_dir / "clip.kibmat");
    ASSERT_TRUE(second);
    std::ofstream(_dir / "other.kibmat") << "not a clip";
    // The rename puts another file under the same name, while the second reader still holds the
    // one it opened. A reader that looked the path up again would find the text "not a clip".
    std::filesystem::rename(_dir / "other.kibmat", _dir / "clip.kibmat");
    // The frame is read through a copy of the reader, so copies must be able to reach the open
    // file too.
    const Reader copy = *second;
    EXPECT_TRUE(copy.ReadFrame(1, out));
    EXPECT_EQ(out, _file.frames[1]);
}

// A file cut in place after it was opened (nothing here does that) fails its frames.
TEST_F(PcmatFormat, FileCutAfterOpeningFailsItsFramesOnly) {
    const auto reader = Reader::Open(_dir / "clip.kibmat");
    ASSERT_TRUE(reader);
    // Unlike a rename, this changes the very file the reader holds. Half the index offset still
    // covers the tiny block of frame 0, but the block of frame 2 ends right at the index and is
    // cut.
    std::filesystem::resize_file(_dir / "clip.kibmat", IndexOffset() / 2);
    Bytes out;
    EXPECT_TRUE(reader->ReadFrame(0, out));
    EXPECT_FALSE(reader->ReadFrame(2, out));
}

// --- Open refuses what is not a complete file ------------------------------------------

TEST(PcmatOpen, MissingFileOrFolderFails) {
    TempDir dir;
    EXPECT_FALSE(Reader::Open(dir / "nothing.kibmat"));
    EXPECT_FALSE(Reader::Open(dir.path()));  // a folder
    EXPECT_FALSE(Reader::Open(""));
}

TEST(PcmatOpen, FileShorterThan128BytesFails) {
    TempDir dir;
    seethru_test::WriteBytes(dir / "short.kibmat", Bytes(127, 0));
    EXPECT_FALSE(Reader::Open(dir / "short.kibmat"));
    EXPECT_FALSE(Reader::FromBytes(Bytes{}));
    EXPECT_FALSE(Reader::FromBytes(Bytes(127, 0)));
}

TEST_F(PcmatFormat, FileCutAnywhereFails) {
    // Every shorter length is tried, from 0 to one byte less than the whole. Even the last of
    // these must fail, because the metadata ends exactly at the end of the file.
    for (std::size_t size = 0; size < _file.bytes.size(); ++size) {
        Bytes cut(_file.bytes.begin(), _file.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(Reader::FromBytes(std::move(cut))) << "cut to " << size << " bytes";
    }
    seethru_test::WriteBytes(_dir / "cut.kibmat",
                             Bytes(_file.bytes.begin(), _file.bytes.end() - 1));
    EXPECT_FALSE(Reader::Open(_dir / "cut.kibmat"));
}

TEST_F(PcmatFormat, AnyWrongMagicByteFails) {
    for (std::size_t i = 0; i < 8; ++i) {
        // The XOR flips a single bit, so the byte is sure to differ from the right one, including
        // the zero at the end of the magic.
        EXPECT_FALSE(OpenChanged([i](Bytes& b) { b[i] ^= 0x20; })) << "magic byte " << i;
    }
}

TEST_F(PcmatFormat, HeaderSizeOtherThan128Fails) {
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kHeaderSize, 127); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kHeaderSize, 129); }));
}

TEST_F(PcmatFormat, CanvasEdgesOutside1To8192Fail) {
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kWidth, 0); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kWidth, 8193); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kHeight, 0); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kHeight, 8193); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kWidth, 0xFFFFFFFFu); }));
    // The limits themselves are allowed. The 1 x 1 canvas below opens although the stored regions
    // are larger, so opening does not compare the entries with the canvas.
    EXPECT_TRUE(OpenChanged([](Bytes& b) { PutU32(b, kWidth, 8192); }));
    EXPECT_TRUE(OpenChanged([](Bytes& b) { PutU32(b, kHeight, 8192); }));
    EXPECT_TRUE(OpenChanged([](Bytes& b) {
        PutU32(b, kWidth, 1);
        PutU32(b, kHeight, 1);
    }));
}

// The reader opens files with other values in these three fields, even a time base of 0, so a
// caller that divides by ticksPerSecond() has to check it first.
TEST_F(PcmatFormat, VersionConstantAndTimeBaseAreNotValidated) {
    EXPECT_TRUE(OpenChanged([](Bytes& b) { PutU32(b, kVersion, 2); }));
    EXPECT_TRUE(OpenChanged([](Bytes& b) { PutU32(b, kConstant, 7); }));
    EXPECT_TRUE(OpenChanged([](Bytes& b) { PutU32(b, kTicks, 0); }));
}

TEST_F(PcmatFormat, IndexLengthNotFrameCountTimes48Fails) {
    // The index would still fit in the file in each of these.
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU32(b, kCount, 2); }));
    // The count still says 3, so 144 bytes are expected and 96 are refused.
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU64(b, kIndexLength, 2 * 48); }));
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU64(b, kIndexLength, 3 * 48 - 1); }));
    // With both fields lowered together the file opens. The third entry then lies unused between
    // the index and the metadata, so a gap there is accepted.
    EXPECT_TRUE(OpenChanged([](Bytes& b) {
        PutU32(b, kCount, 2);
        PutU64(b, kIndexLength, 2 * 48);
    }));
}

TEST_F(PcmatFormat, IndexOutsideTheFileFails) {
    const std::uint64_t size = _file.bytes.size();
    EXPECT_FALSE(OpenChanged([size](Bytes& b) { PutU64(b, kIndexOffset, size + 1); }));
    // Offset plus length would wrap around here: 2^64 - 1 + 144 is 143 in 64 bits, which looks as
    // if it were inside the file. The range check has to hold without trusting that sum.
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU64(b, kIndexOffset, ~0ull); }));
    // An index that starts at size - 143 and is 144 bytes long ends one byte past the file.
    EXPECT_FALSE(OpenChanged([size](Bytes& b) { PutU64(b, kIndexOffset, size - 3 * 48 + 1); }));
    // A count whose index cannot fit, with a consistent length.
    EXPECT_FALSE(OpenChanged([](Bytes& b) {
        // The length equals the count times 48, about 206 * 10^9 bytes, so the consistency check
        // passes and only the size of the file can refuse it. The ull keeps the product from
        // wrapping in 32 bits.
        PutU32(b, kCount, 0xFFFFFFFFu);
        PutU64(b, kIndexLength, 0xFFFFFFFFull * 48);
    }));
}

TEST_F(PcmatFormat, ZeroFramesWithAnEmptyIndexOpens) {
    const auto reader = OpenChanged([](Bytes& b) {
        PutU32(b, kCount, 0);
        PutU64(b, kIndexLength, 0);
    });
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frameCount(), 0u);
    Bytes out;
    // With no frames, index 0 is already equal to the frame count and out of range.
    EXPECT_FALSE(reader->ReadFrame(0, out));
}

TEST_F(PcmatFormat, MetadataPastTheEndFails) {
    const std::uint64_t size = _file.bytes.size();
    // The metadata ends at the last byte of the file, so a single byte more is too many.
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU64(b, kMetaLength, GetU64(b, kMetaLength) + 1); }));
    EXPECT_FALSE(OpenChanged([size](Bytes& b) { PutU64(b, kMetaOffset, size + 1); }));
    // The largest length makes offset + length wrap to offset - 1, so this case also catches a
    // check built on a plain sum.
    EXPECT_FALSE(OpenChanged([](Bytes& b) { PutU64(b, kMetaLength, ~0ull); }));
    // An offset equal to the file size is allowed as long as the length is 0: the empty range ends
    // at the end of the file.
    EXPECT_TRUE(OpenChanged([size](Bytes& b) {
        PutU64(b, kMetaOffset, size);
        PutU64(b, kMetaLength, 0);
    }));
}

TEST_F(PcmatFormat, MetadataLengthZeroOpensWithEmptyText) {
    const auto reader = OpenChanged([](Bytes& b) { PutU64(b, kMetaLength, 0); });
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->metadata(), "");
}

// --- ReadFrame -----------------------------------------------------------------------

TEST_F(PcmatFormat, ReadFrameAtFrameCountFails) {
    const auto reader = Reader::FromBytes(_file.bytes);
    ASSERT_TRUE(reader);
    Bytes out;
    // Valid indices run from 0 to 2, so 3 is the first to be refused.
    EXPECT_FALSE(reader->ReadFrame(3, out));
    EXPECT_FALSE(reader->ReadFrame(0xFFFFFFFFu, out));
}

TEST_F(PcmatFormat, BlockOutsideTheFileFails) {
    const std::size_t size = _file.bytes.size();
    Bytes out;
    // The file opens in spite of the bad offset, because block positions are checked when a frame
    // is read and not when the file is opened. One bad entry thus costs one frame only.
    auto reader = OpenChanged([&](Bytes& b) { PutU64(b, Entry(1, kEntryData), size + 1); });
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->ReadFrame(1, out));
    EXPECT_TRUE(reader->ReadFrame(0, out));  // the others still read

    // 2^64 - 5 plus the block's length wraps to a small number, which an unguarded sum would
    // accept.
    reader = OpenChanged([&](Bytes& b) { PutU64(b, Entry(1, kEntryData), ~0ull - 4); });
    EXPECT_FALSE(reader->ReadFrame(1, out));

    // A block as long as the whole file cannot fit, since no block starts before byte 128.
    reader = OpenChanged(
        [&](Bytes& b) { PutU32(b, Entry(1, kEntryCompressed), static_cast<std::uint32_t>(size)); });
    EXPECT_FALSE(reader->ReadFrame(1, out));

    reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(1, kEntryCompressed), 0xFFFFFFFFu); });
    EXPECT_FALSE(reader->ReadFrame(1, out));
}

TEST_F(PcmatFormat, RawSizeAboveTheCanvasFails) {
    Bytes out;
    // The whole canvas takes 64 * 48 * 4 = 12288 bytes, and 12289 is one more than any region of
    // it can need. The file opens; the limit is applied in ReadFrame.
    const auto reader =
        OpenChanged([&](Bytes& b) { PutU32(b, Entry(2, kEntryRaw), 64 * 48 * 4 + 1); });
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->ReadFrame(2, out));
}

TEST_F(PcmatFormat, RawSizeThatDisagreesWithTheBlockFails) {
    Bytes out;
    const std::uint32_t raw = GetU32(_file.bytes, Entry(1, kEntryRaw));
    // The block unpacks to 800 bytes. Both 796 and 804 are below the canvas limit of 12288, so it
    // is the comparison with the unpacked size that must fail: too little room in one case, too
    // few bytes in the other.
    auto reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(1, kEntryRaw), raw - 4); });
    EXPECT_FALSE(reader->ReadFrame(1, out));
    reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(1, kEntryRaw), raw + 4); });
    EXPECT_FALSE(reader->ReadFrame(1, out));
    reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(1, kEntryRaw), 0); });
    EXPECT_FALSE(reader->ReadFrame(1, out));
}

TEST_F(PcmatFormat, CorruptedBlockFails) {
    Bytes out;
    // A block cut one byte short.
    auto reader = OpenChanged([&](Bytes& b) {
        // The shortened block still lies inside the file, so the range check passes and only the
        // decompression can notice.
        PutU32(b, Entry(2, kEntryCompressed), GetU32(b, Entry(2, kEntryCompressed)) - 1);
    });
    EXPECT_FALSE(reader->ReadFrame(2, out));
    // A block overwritten with 0xFF (every token and length says "more").
    reader = OpenChanged([&](Bytes& b) {
        // The position is read from the copy being changed, and the fill covers exactly this
        // block, leaving the index behind it intact.
        const std::size_t at = GetU64(b, Entry(2, kEntryData));
        std::memset(&b[at], 0xFF, GetU32(b, Entry(2, kEntryCompressed)));
    });
    EXPECT_FALSE(reader->ReadFrame(2, out));
    // A block of zero bytes.
    reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(2, kEntryCompressed), 0); });
    EXPECT_FALSE(reader->ReadFrame(2, out));
}

TEST_F(PcmatFormat, RegionOutsideTheCanvasIsLeftToTheConsumer) {
    // This 32-bit write covers two 16-bit fields: x becomes 60 and y becomes 0. The region then
    // spans columns 60 to 79 of a canvas 64 wide. ReadFrame still succeeds, so whoever draws the
    // frame must check the region first.
    const auto reader = OpenChanged([&](Bytes& b) { PutU32(b, Entry(1, kEntryX), 60); });
    ASSERT_TRUE(reader);
    Bytes out;
    EXPECT_TRUE(reader->ReadFrame(1, out));
}

TEST_F(PcmatFormat, OutputBufferIsResizedToTheRawSize) {
    const auto reader = Reader::FromBytes(_file.bytes);
    // The buffer starts larger than either frame, so it has to shrink to 4 bytes and then grow to
    // 9936; callers may take out.size() as the frame's size.
    Bytes out(100000, 0xAB);
    ASSERT_TRUE(reader->ReadFrame(0, out));
    EXPECT_EQ(out.size(), 4u);
    ASSERT_TRUE(reader->ReadFrame(2, out));
    EXPECT_EQ(out.size(), 54u * 46u * 4u);
}

// --- Writer --------------------------------------------------------------------------

TEST(PcmatWriter, ConstructionWritesAZeroPlaceholderHeader) {
    TempDir dir;
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    ASSERT_TRUE(writer.hasFile());
    // The file is read while the writer is still open, so the 128 zero bytes must have reached it
    // in the constructor. The header kept in memory is already filled in, as the next lines show.
    EXPECT_EQ(ReadBytes(dir / "a.kibmat"), Bytes(128, 0));
    EXPECT_EQ(writer.header().headerSize, 128u);
    EXPECT_EQ(writer.header().canvasWidth, 8u);
}

TEST(PcmatWriter, ExistingFileIsTruncated) {
    TempDir dir;
    seethru_test::WriteBytes(dir / "a.kibmat", Bytes(5000, 7));
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    ASSERT_TRUE(writer.hasFile());
    EXPECT_EQ(ReadBytes(dir / "a.kibmat").size(), 128u);
}

TEST(PcmatWriter, AddFrameOfZeroBytesFails) {
    TempDir dir;
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    // The pointer and the region are fine and only the size is 0. A refused frame must leave no
    // entry behind, or the index would list a block that does not exist.
    EXPECT_FALSE(writer.AddFrame(pixel, 0, 0, 0, 0, 0, 1, 1));
    EXPECT_TRUE(writer.entries().empty());
}

TEST(PcmatWriter, WriterThatCannotCreateItsFileHasNoneAndFinishTouchesNothing) {
    TempDir dir;
    // The writer does not create missing folders. Without a file, each later call reports failure
    // and leaves the disk as it was.
    const std::string path = dir / "missing-folder/a.kibmat";
    Writer writer(path, 8, 8, 10000000);
    EXPECT_FALSE(writer.hasFile());
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(writer.AddFrame(pixel, 4, 0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(writer.Finish("{}"));
    EXPECT_FALSE(seethru_test::Exists(path));
    EXPECT_FALSE(seethru_test::Exists(dir / "missing-folder"));
}

TEST(PcmatWriter, WriterDestroyedWithoutFinishLeavesAFileNoReaderAccepts) {
    TempDir dir;
    {
        // The inner scope destroys the writer before the file is examined. Its header is still the
        // placeholder, so the magic does not match and the reader refuses the file even though a
        // frame was stored.
        Writer writer(dir / "a.kibmat", 8, 8, 10000000);
        const Bytes raw = RawFrame(8, 8, 1);
        ASSERT_TRUE(writer.AddFrame(raw.data(), raw.size(), 0, 1, 0, 0, 8, 8));
    }
    ASSERT_TRUE(seethru_test::Exists(dir / "a.kibmat"));
    const Bytes bytes = ReadBytes(dir / "a.kibmat");
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 128), Bytes(128, 0));
    EXPECT_FALSE(Reader::Open(dir / "a.kibmat"));
}

TEST(PcmatWriter, WriterWhoseAddFrameFailedLeavesAFileNoReaderAccepts) {
    TempDir dir;
    {
        Writer writer(dir / "a.kibmat", 64, 64, 10000000);
        const Bytes raw = RawFrame(64, 64, 3);  // compresses to well over 200 bytes
        // After the 128-byte placeholder the limit leaves 172 bytes for the block. It is set after
        // the writer is made, so that the constructor still succeeds.
        seethru_test::FileSizeLimit limit(300);
        EXPECT_FALSE(writer.AddFrame(raw.data(), raw.size(), 0, 1, 0, 0, 64, 64));
        EXPECT_TRUE(writer.hasFile());  // left open; the caller abandons the writer
    }
    EXPECT_TRUE(seethru_test::Exists(dir / "a.kibmat"));
    EXPECT_FALSE(Reader::Open(dir / "a.kibmat"));
}

TEST(PcmatWriter, PlaceholderThatCannotBeWrittenDeletesTheFile) {
    TempDir dir;
    // The limit is below the 128 bytes of the placeholder and has to be in force before the
    // constructor runs, since that is where the placeholder is written.
    seethru_test::FileSizeLimit limit(100);
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    EXPECT_FALSE(writer.hasFile());
    EXPECT_FALSE(seethru_test::Exists(dir / "a.kibmat"));
}

TEST(PcmatWriter, FinishThatCannotWriteTheIndexDeletesTheFile) {
    TempDir dir;
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    const Bytes raw = RawFrame(8, 8, 1);
    ASSERT_TRUE(writer.AddFrame(raw.data(), raw.size(), 0, 1, 0, 0, 8, 8));
    // The size after AddFrame is the header plus one block. Ten more bytes hold only part of the
    // 48-byte entry, so Finish fails in the index and not earlier.
    const auto size = static_cast<rlim_t>(ReadBytes(dir / "a.kibmat").size());
    seethru_test::FileSizeLimit limit(size + 10);  // room for part of the index only
    EXPECT_FALSE(writer.Finish(kMetadata));
    EXPECT_FALSE(seethru_test::Exists(dir / "a.kibmat"));
}

// A file is synced before Finish says it is done, so that it can be renamed into the
// cache safely; /dev/null takes every write but cannot be synced, and is left alone.
TEST(PcmatWriter, FinishThatCannotSyncTheFileFails) {
    Writer writer("/dev/null", 8, 8, 10000000);
    ASSERT_TRUE(writer.hasFile());
    const Bytes raw = RawFrame(8, 8, 1);
    ASSERT_TRUE(writer.AddFrame(raw.data(), raw.size(), 0, 1, 0, 0, 8, 8));
    // All the writes have succeeded by now, so it is the failed sync alone that turns the result
    // into false.
    EXPECT_FALSE(writer.Finish(kMetadata));
    EXPECT_TRUE(seethru_test::Exists("/dev/null"));
}

TEST(PcmatWriter, FailFinishDeletesTheDestination) {
    TempDir dir;
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    // After FailFinish the writer has no file any more, so a later Finish fails too and does not
    // create the file again.
    writer.FailFinish();
    EXPECT_FALSE(writer.hasFile());
    EXPECT_FALSE(seethru_test::Exists(dir / "a.kibmat"));
    EXPECT_FALSE(writer.Finish("{}"));
}

TEST(PcmatWriter, EmptyMetadataWritesNothingAfterTheIndex) {
    TempDir dir;
    Writer writer(dir / "a.kibmat", 8, 8, 10000000);
    const Bytes raw = RawFrame(2, 2, 1);
    ASSERT_TRUE(writer.AddFrame(raw.data(), raw.size(), 5, 6, 1, 1, 2, 2));
    ASSERT_TRUE(writer.Finish(""));
    const auto reader = Reader::Open(dir / "a.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->metadata(), "");
    // The index holds one entry of 48 bytes, and the file must end right after it.
    EXPECT_EQ(reader->fileSize(), reader->header().indexOffset + 48);
}

}  // namespace
