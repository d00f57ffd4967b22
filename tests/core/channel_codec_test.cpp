/*
 * Checks what may cross the channel: plain values come back from copyChannelValue equal, with
 * number kinds and key order kept, and everything else ends in a ChannelValueError. On the
 * encoding side the refusals are table rows, each with a piece of the message it must cause. On
 * the decoding side raw bytes are given directly.
 */
#include "core/channel_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kibbo {
namespace {

TEST(ChannelCodec, PlainValuesRoundTripWithTheirKindsAndKeyOrder) {
    Json value = {{"zeta", 1},
                  {"alpha", 1.0},
                  {"big", std::numeric_limits<std::int64_t>::min()},
                  {"text", "陪伴 3 天"},
                  {"list", Json::array({nullptr, true, -0.5, Json::object()})}};
    Json copy = copyChannelValue(value);
    EXPECT_EQ(copy, value);
    EXPECT_EQ(copy.dump(), value.dump()) << "key order must survive";
    // Json compares 1 and 1.0 as equal, so the equality check above can't notice a changed number
    // kind; these two lines can.
    EXPECT_TRUE(copy["zeta"].is_number_integer());
    EXPECT_TRUE(copy["alpha"].is_number_float()) << "1.0 is a real, not an integer";
    EXPECT_EQ(copy.begin().key(), "zeta");
}

struct Refused {
    const char* name;
    Json value;
    const char* expected;  // part of the message
};

class ChannelCodecRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ChannelCodecRefuses, NamesThePlace) {
    try {
        encodeChannelValue(GetParam().value);
        FAIL() << "accepted a value that is not plain";
    } catch (const ChannelValueError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    }
}

// Messages locate the bad value by a path from the root "$": in nestedBinary element 0 is the
// plain number 1, so the binary is at $.pets[1]. The hugeUnsigned row is 2^64-1, above the signed
// limit of 2^63-1.
INSTANTIATE_TEST_SUITE_P(
    NonPlain, ChannelCodecRefuses,
    testing::Values(
        Refused{"binary", Json::binary({1, 2, 3}), "$: binary"},
        Refused{"nestedBinary", Json{{"pets", Json::array({1, Json::binary({9})})}},
                "$.pets[1]: binary"},
        Refused{"hugeUnsigned", Json(std::numeric_limits<std::uint64_t>::max()), "64 signed"},
        Refused{"badUtf8", Json{{"name", std::string("\xC3\x28")}}, "$.name: invalid UTF-8"},
        Refused{"overlongUtf8", Json(std::string("\xC0\xAF")), "invalid UTF-8"},
        Refused{"truncatedUtf8", Json(std::string("ok\xE4\xBD")), "invalid UTF-8"},
        Refused{"surrogate", Json(std::string("\xED\xA0\x80")), "invalid UTF-8"},
        Refused{"badKey", Json{{std::string("\xFF"), 1}}, "map key"},
        Refused{"discarded", Json(Json::value_t::discarded), "discarded"}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

TEST(ChannelCodec, UndecodableBytesAreRefused) {
    EXPECT_THROW(decodeChannelValue({0xFF, 0x00}), ChannelValueError);
    // No bytes at all is an error too, not a null value.
    EXPECT_THROW(decodeChannelValue({}), ChannelValueError);
    // A CBOR byte string is never produced by the encoder and is not plain.
    EXPECT_THROW(decodeChannelValue({0x42, 0x01, 0x02}), ChannelValueError);
}

}  // namespace
}  // namespace kibbo
