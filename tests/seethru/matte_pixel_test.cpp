// The per-pixel formulas as tables of single pixels at their boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "matte/image.h"
#include "matte/pixel.h"

namespace {

using seethru::matte::KeyParams;

// One case of the chroma key table. The rows fill it by position, so the colour bytes stay in b,
// g, r order, the order ChromaKeyAlpha takes them. The name becomes part of the GoogleTest test
// name, so it must be unique in the table and hold only letters, digits and underscores.
struct KeyRow {
    std::string name;
    std::uint8_t b, g, r;
    KeyParams params;
    int alpha;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter, so it has
// to stay in the namespace of KeyRow. Without it the row would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyRow& row) {
    return out << row.name;
}

// Black has chroma (0, 0) exactly, so with a key colour of (0, -0.5) its distance is
// exactly 0.5; inner and outer distances then put it anywhere on the ramp.
constexpr KeyParams Around(float inner, float outer) {
    return KeyParams{0.0f, -0.5f, inner, outer};
}

class ChromaKeyPixel : public ::testing::TestWithParam<KeyRow> {};

// Runs once for each row of the table below; a new boundary case needs just a new row.
TEST_P(ChromaKeyPixel, GivesTheStatedAlpha) {
    const KeyRow& row = GetParam();
    EXPECT_EQ(seethru::matte::ChromaKeyAlpha(row.b, row.g, row.r, row.params), row.alpha);
}

// With Around, the ramp is t = (0.5 - inner) / (outer - inner). Halfway: 0.25 / 0.5 = 0.5, times
// 255 is 127.5, which gives 128. Beyond the outer distance: 0.4 / 0.1 = 4, cut to 1. With equal
// distances the numerator is 0, so the tiny divisor does not matter. The rows that must hit an
// edge or a half exactly use distances such as 0.25 and 0.5625, which a float holds without
// rounding. Dark green is the closest call of the kGreenKey rows: its distance is about 0.266,
// just under the inner 0.28.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ChromaKeyPixel,
    ::testing::Values(
        KeyRow{"PureGreenIsTransparent", 0, 255, 0, seethru::matte::kGreenKey, 0},
        KeyRow{"WhiteIsOpaque", 255, 255, 255, seethru::matte::kGreenKey, 255},
        KeyRow{"BlackIsOpaque", 0, 0, 0, seethru::matte::kGreenKey, 255},
        KeyRow{"PureRedIsOpaque", 0, 0, 255, seethru::matte::kGreenKey, 255},
        KeyRow{"PureBlueIsOpaque", 255, 0, 0, seethru::matte::kGreenKey, 255},
        KeyRow{"StudioGreenIsTransparent", 64, 177, 0, seethru::matte::kGreenKey, 0},
        KeyRow{"DarkGreenIsTransparent", 0, 128, 0, seethru::matte::kGreenKey, 0},
        KeyRow{"ExactlyOnTheOuterDistanceIsOpaque", 0, 0, 0, Around(0.25f, 0.5f), 255},
        KeyRow{"BeyondTheOuterDistanceIsOpaque", 0, 0, 0, Around(0.1f, 0.2f), 255},
        KeyRow{"ExactlyOnTheInnerDistanceIsTransparent", 0, 0, 0, Around(0.5f, 0.75f), 0},
        KeyRow{"InsideTheInnerDistanceIsTransparent", 0, 0, 0, Around(0.6f, 0.75f), 0},
        KeyRow{"HalfwayRoundsHalfAwayFromZero", 0, 0, 0, Around(0.25f, 0.75f), 128},
        // t = 0.25 / 0.3125 = 0.8, x = 204 exactly
        KeyRow{"FourFifthsGives204", 0, 0, 0, Around(0.25f, 0.5625f), 204},
        // outer below inner: the divisor is 0.000001 and any d beyond inner is opaque
        KeyRow{"OuterBelowInnerUsesTheSmallestDivisor", 0, 0, 0, Around(0.4f, 0.1f), 255},
        KeyRow{"EqualDistancesAtTheEdgeAreTransparent", 0, 0, 0, Around(0.5f, 0.5f), 0}),
    [](const auto& info) { return info.param.name; });

// The rows above run under the suite name Boundaries/ChromaKeyPixel, so the plain tests from here
// on form a separate suite and a filter on ChromaKeyPixel.* leaves the rows out.
TEST(ChromaKeyPixel, TheKeyColourIsTheChromaOfPureGreen) {
    // (-0.331, -0.419) is pure green under the coefficients, rounded to 3 decimals.
    const double cb = -0.331264, cr = -0.418688;
    // 0.0005 is half a step of the third decimal, so a key rounded correctly to three decimals
    // passes: -0.331 is 0.000264 away and -0.419 is 0.000312 away.
    EXPECT_NEAR(seethru::matte::kGreenKey.keyCb, cb, 0.0005);
    EXPECT_NEAR(seethru::matte::kGreenKey.keyCr, cr, 0.0005);
    // The distances are plain float constants, so they can be compared exactly. The
    // double-precision reference below repeats them as 0.28 and 0.17; a change here has to be made
    // there too.
    EXPECT_EQ(seethru::matte::kGreenKey.innerDistance, 0.28f);
    EXPECT_EQ(seethru::matte::kGreenKey.outerDistance, 0.45f);
}

TEST(ChromaKeyPixel, OldAlphaIsIgnored) {
    // The function takes no alpha at all; the image operation replaces it (matte_image_test).
    EXPECT_EQ(seethru::matte::ChromaKeyAlpha(0, 255, 0, seethru::matte::kGreenKey), 0);
}

// An independent reference in double precision: it may differ from the single-precision
// formula by one step where the ramp value lies within rounding of a half, never more.
// This guards the coefficients and signs, which a comparison of the formula with itself
// cannot.
TEST(ChromaKeyPixel, AgreesWithADoublePrecisionReferenceWithinOneStep) {
    int differences = 0;
    // Steps of 5 reach both 0 and 255, since 255 = 51 * 5. That makes 52 values per channel and
    // 140,608 colours.
    for (int b = 0; b < 256; b += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int r = 0; r < 256; r += 5) {
                const double bd = b / 255.0, gd = g / 255.0, rd = r / 255.0;
                const double cb = -0.168736 * rd - 0.331264 * gd + 0.5 * bd;
                const double cr = 0.5 * rd - 0.418688 * gd - 0.081312 * bd;
                // The key chroma is negative, so subtracting it becomes an addition.
                const double d = std::hypot(cb + 0.331, cr + 0.419);
                // 0.17 is the outer distance 0.45 less the inner distance 0.28.
                const double t = (d - 0.28) / 0.17;
                // Both ends are clamped before the cast: below the inner distance t is negative
                // and gives 0, and beyond the outer distance it is cut to 1 and gives 255.
                const int expected =
                    t < 0 ? 0 : static_cast<int>(std::lround(std::min(t, 1.0) * 255));
                const int actual = seethru::matte::ChromaKeyAlpha(
                    static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                    static_cast<std::uint8_t>(r), seethru::matte::kGreenKey);
                // ASSERT ends the test at the first bad colour; a wrong coefficient would
                // otherwise print many thousands of failures.
                ASSERT_LE(std::abs(actual - expected), 1) << b << " " << g << " " << r;
                differences += actual != expected;
            }
        }
    }
    // A bias of one step over much of the ramp would pass the check on each colour, so the number
    // of colours that differ is limited as well.
    EXPECT_LT(differences, 50);
}

TEST(ChromaKeyPixel, AlphaNeverFallsAsTheSquaredDistanceGrows) {
    int previous = 0;
    // The squared distances of the key are 0.28 * 0.28 = 0.0784 and 0.45 * 0.45 = 0.2025, so going
    // from 0 to 0.5 crosses the flat start, the whole ramp and the flat end.
    for (float s = 0.0f; s < 0.5f; s += 0.0001f) {
        const int alpha = seethru::matte::AlphaFromSquaredDistance(s, seethru::matte::kGreenKey);
        ASSERT_GE(alpha, previous) << s;
        previous = alpha;
    }
    // A function that gave a constant 0 would also never fall; ending at 255 shows that the ramp
    // was climbed.
    EXPECT_EQ(previous, 255);
}

// Ramp values outside 0 to 1 must saturate. Without the clamp, 7.0 would become 1785, which does
// not fit in a byte.
TEST(AlphaFromRamp, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(seethru::matte::AlphaFromRamp(-0.0001f), 0);
    EXPECT_EQ(seethru::matte::AlphaFromRamp(0.0f), 0);
    EXPECT_EQ(seethru::matte::AlphaFromRamp(0.5f), 128);            // 127.5
    EXPECT_EQ(seethru::matte::AlphaFromRamp(0.4999f / 255.0f), 0);  // under a half
    EXPECT_EQ(seethru::matte::AlphaFromRamp(1.0f), 255);
    EXPECT_EQ(seethru::matte::AlphaFromRamp(7.0f), 255);
}

// One despill case: the pixel's b, g, r and then the green expected afterwards.
struct DespillRow {
    std::string name;
    std::uint8_t b, g, r, green;
};
std::ostream& operator<<(std::ostream& out, const DespillRow& row) {
    return out << row.name;
}

class DespillPixel : public ::testing::TestWithParam<DespillRow> {};

// The expected green is min(g, max(r, b)). Only green is returned, so red and blue cannot change
// here.
TEST_P(DespillPixel, GreenBecomesAtMostTheLargerOfRedAndBlue) {
    const DespillRow& row = GetParam();
    EXPECT_EQ(seethru::matte::DespillGreen(row.b, row.g, row.r), row.green);
}

// For b 10, g 200, r 50 the larger of red and blue is 50, so green falls from 200 to 50. With g 40
// it is already below 50 and stays. Grey and white have no excess green, so they must pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Boundaries, DespillPixel,
                         ::testing::Values(DespillRow{"GreenSpillFallsToRed", 10, 200, 50, 50},
                                           DespillRow{"GreenSpillFallsToBlue", 90, 200, 50, 90},
                                           DespillRow{"NoSpillIsUnchanged", 10, 40, 50, 40},
                                           DespillRow{"EqualToTheLargerIsUnchanged", 10, 50, 50,
                                                      50},
                                           DespillRow{"PureGreenBecomesBlack", 0, 255, 0, 0},
                                           DespillRow{"WhiteIsUnchanged", 255, 255, 255, 255}),
                         [](const auto& info) { return info.param.name; });

// One premultiply case: a colour byte, its alpha and the expected product, in that order.
struct PremultiplyRow {
    std::string name;
    std::uint8_t value, alpha, result;
};
std::ostream& operator<<(std::ostream& out, const PremultiplyRow& row) {
    return out << row.name;
}

class PremultiplyPixel : public ::testing::TestWithParam<PremultiplyRow> {};

// The result is cut, not rounded: 1 * 128 / 255 is about 0.502 and must give 0, where rounding
// would give 1.
TEST_P(PremultiplyPixel, TruncatesValueTimesAlphaOver255) {
    const PremultiplyRow& row = GetParam();
    EXPECT_EQ(seethru::matte::Premultiply(row.value, row.alpha), row.result);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, PremultiplyPixel,
                         ::testing::Values(PremultiplyRow{"Blue255Alpha128", 255, 128, 128},
                                           PremultiplyRow{"Green128Alpha128", 128, 128, 64},
                                           PremultiplyRow{"Red1Alpha128", 1, 128, 0},
                                           PremultiplyRow{"Alpha255KeepsTheValue", 77, 255, 77},
                                           PremultiplyRow{"Alpha0GivesZero", 200, 0, 0},
                                           PremultiplyRow{"JustUnderOneTruncates", 254, 1, 0},
                                           PremultiplyRow{"ExactlyOne", 255, 1, 1}),
                         [](const auto& info) { return info.param.name; });

// Covers all 65,536 pairs. The counters are unsigned rather than bytes because a byte wraps from
// 255 to 0 and the loops would not end.
TEST(PremultiplyPixel, EveryValueAndAlphaTruncates) {
    for (unsigned v = 0; v < 256; ++v) {
        for (unsigned a = 0; a < 256; ++a) {
            ASSERT_EQ(seethru::matte::Premultiply(static_cast<std::uint8_t>(v),
                                                  static_cast<std::uint8_t>(a)),
                      static_cast<unsigned>(std::floor(v * a / 255.0)))
                << v << " " << a;
        }
    }
}

// The row loop divides by 255 with (x + 1 + (x >> 8)) >> 8; it holds for every product
// of two bytes.
TEST(PremultiplyPixel, ShiftDivisionIdentityHoldsForEveryProduct) {
    // 255 * 255 = 65025 is the largest product of two bytes, and there 65025 + 1 + 254 = 65280,
    // which shifts to exactly 255. The identity does not hold for every 16-bit number: at 65535 it
    // gives 256, but the quotient is 257. It must not be reused for larger sums.
    for (unsigned x = 0; x <= 255u * 255u; ++x) {
        ASSERT_EQ((x + 1 + (x >> 8)) >> 8, x / 255) << x;
    }
}

}  // namespace
