/*
 * Compares SHA-256 digests of bytes in memory and of files with published vectors and with each
 * other. File sizes are chosen around kSha256FileBufferSize, where reading in pieces could lose or
 * repeat data, and the failure tests check both the error code and the step named in the text.
 */
#include "core/sha256.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

using test::TempDir;

TEST(Sha256, KnownVectorsOfBytes) {
    EXPECT_EQ(sha256Bytes(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Bytes(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the padding and length, so a second
    // block is needed.
    EXPECT_EQ(
        sha256Bytes(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, ByteSpanAndTextAgree) {
    const std::vector<std::uint8_t> bytes{'a', 'b', 'c', 0x00, 0xff};
    // The explicit length 5 keeps the zero byte and what follows it; without it the text would end
    // after "abc".
    EXPECT_EQ(sha256Bytes(std::span<const std::uint8_t>(bytes)),
              sha256Bytes(std::string_view("abc\0\xff", 5)));
}

TEST(Sha256, FileOfAMillionAsMatchesTheKnownVector) {
    TempDir dir;
    const std::string file = dir / "a.bin";
    // Guards the premise that the file takes more than three buffers to read.
    ASSERT_GT(1000000u, 3 * kSha256FileBufferSize);
    test::writeFile(file, std::string(1000000, 'a'));
    EXPECT_EQ(sha256File(file), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FileDigestEqualsBufferDigestAroundTheBufferSize) {
    TempDir dir;
    const std::size_t b = kSha256FileBufferSize;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, b - 1, b, b + 1, 3 * b + 17}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // Without i / 7 the bytes would repeat every 256 positions, and swapped buffers could
            // go unnoticed.
            content[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
        }
        const std::string file = dir / ("f" + std::to_string(size));
        test::writeFile(file, content);
        EXPECT_EQ(sha256File(file), sha256Bytes(content)) << "size " << size;
    }
}

TEST(Sha256, MissingFileFailsWithTheFileSystemError) {
    TempDir dir;
    const std::string file = dir / "missing.bin";
    try {
        sha256File(file);
        FAIL() << "no failure";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_EQ(std::string(e.what()), "open " + file + ": No such file or directory");
    }
}

TEST(Sha256, FolderFailsWithTheFileSystemError) {
    TempDir dir;
    try {
        // A folder can be opened for reading on Linux; it is the read that fails, hence "read" and
        // not "open" in the text.
        sha256File(dir.path());
        FAIL() << "no failure";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EISDIR);
        EXPECT_EQ(std::string(e.what()), "read " + dir.path() + ": Is a directory");
    }
}

}  // namespace
}  // namespace kibbo
