#include "core/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace kibbo {
namespace {

// "x" stands for a lower-case hex digit, "X" for any-case one, other characters for
// themselves. (std::regex is avoided: GCC 12 warns inside it under the sanitizers.)
bool matches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lowerHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        const bool anyHex = lowerHex || (c >= 'A' && c <= 'F');
        if (pattern[i] == 'x' ? !lowerHex : pattern[i] == 'X' ? !anyHex : c != pattern[i]) {
            return false;
        }
    }
    return true;
}

std::array<std::uint8_t, 16> filled(std::uint8_t b) {
    std::array<std::uint8_t, 16> bytes{};
    bytes.fill(b);
    return bytes;
}

TEST(UuidV4, FormatsBytesWithVersionAndVariantBits) {
    std::array<std::uint8_t, 16> counting{};
    for (std::size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<std::uint8_t>(i);
    }
    // byte 6: (0x06 & 0x0f) | 0x40 = 0x46; byte 8: (0x08 & 0x3f) | 0x80 = 0x88.
    EXPECT_EQ(uuidV4FromBytes(counting), "00010203-0405-4607-8809-0a0b0c0d0e0f");
    EXPECT_EQ(uuidV4FromBytes(filled(0x00)), "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(uuidV4FromBytes(filled(0xff)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(uuidV4FromBytes(filled(0xab)), "abababab-abab-4bab-abab-abababababab");
}

TEST(UuidV4, RandomIdsHaveVersion4AndTheRfcVariantInLowerCase) {
    const std::string shape = "xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx";
    // The pattern device.json accepts.
    const std::string deviceId = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        std::string id = uuidV4();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(matches(id, shape)) << id;
        EXPECT_TRUE(matches(id, deviceId)) << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST(UuidV4, RandomBitsVaryInEveryFreeNibble) {
    // Over many ids each free hex position takes more than one value: the bytes do
    // come from the random source, not a constant.
    std::vector<std::set<char>> seen(36);
    for (int i = 0; i < 200; ++i) {
        std::string id = uuidV4();
        for (std::size_t p = 0; p < id.size(); ++p) {
            seen[p].insert(id[p]);
        }
    }
    for (std::size_t p = 0; p < 36; ++p) {
        if (p == 8 || p == 13 || p == 18 || p == 23) {
            EXPECT_EQ(seen[p], std::set<char>{'-'});
        } else if (p == 14) {
            EXPECT_EQ(seen[p], std::set<char>{'4'});
        } else if (p == 19) {
            EXPECT_EQ(seen[p], (std::set<char>{'8', '9', 'a', 'b'}));
        } else {
            EXPECT_GT(seen[p].size(), 1u) << "position " << p;
        }
    }
}

}  // namespace
}  // namespace kibbo
