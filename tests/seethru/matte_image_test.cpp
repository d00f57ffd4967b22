// The image operations: row loops that must give, for every pixel, exactly
// the bytes of the per-pixel functions; bounds, copies and the scaling rule.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "matte/image.h"
#include "matte/ops.h"
#include "matte/pixel.h"

namespace {

using seethru::matte::BgraImage;
using seethru::matte::KeyParams;
using seethru::matte::Rect;
using Bytes = std::vector<std::uint8_t>;

// Every colour once (4096 x 4096 pixels = 2^24), alpha set to a marker.
Bytes EveryColour() {
    // 2^24 colours of 4 bytes each make 2^26 bytes, 64 MiB.
    Bytes pixels(std::size_t{1} << 26);
    for (std::uint32_t c = 0; c < (1u << 24); ++c) {
        std::uint8_t* px = &pixels[std::size_t{c} * 4];
        // The pixel's position is its colour: the low byte of c is blue, then green, then red. The
        // checking loops rebuild the input from c in the same way, so they need no second copy of
        // the buffer.
        px[0] = static_cast<std::uint8_t>(c);
        px[1] = static_cast<std::uint8_t>(c >> 8);
        px[2] = static_cast<std::uint8_t>(c >> 16);
        px[3] = 0x5A;
    }
    return pixels;
}

// The view borrows the vector's memory: the vector must outlive it and must not be resized
// meanwhile. The stride is in bytes, not pixels.
BgraImage View(Bytes& pixels, int width, int height, int stride) {
    return BgraImage{pixels.data(), width, height, stride};
}

// The assertions return from this helper at the first mismatch, so a broken row loop reports one
// colour instead of up to 16 million. The colour bytes are checked too, since keying may change
// only alpha.
void ExpectChromaKeyMatchesThePixelFunction(const KeyParams& params) {
    Bytes pixels = EveryColour();
    seethru::matte::ApplyChromaKey(View(pixels, 4096, 4096, 4096 * 4), params);
    for (std::uint32_t c = 0; c < (1u << 24); ++c) {
        const std::uint8_t* px = &pixels[std::size_t{c} * 4];
        const std::uint8_t b = static_cast<std::uint8_t>(c), g = static_cast<std::uint8_t>(c >> 8),
                           r = static_cast<std::uint8_t>(c >> 16);
        ASSERT_EQ(px[3], seethru::matte::ChromaKeyAlpha(b, g, r, params))
            << "colour " << std::hex << c;
        ASSERT_TRUE(px[0] == b && px[1] == g && px[2] == r) << "colour changed " << std::hex << c;
    }
}

// Expected values are built in the order the matte must follow: alpha from the untouched colour,
// then the despilled green, then premultiplying by that alpha. Despill changes green alone, so
// blue and red go straight to Premultiply.
void ExpectMatteMatchesTheThreePixelFunctions(const KeyParams& params) {
    Bytes pixels = EveryColour();
    seethru::matte::ApplyMatte(View(pixels, 4096, 4096, 4096 * 4), params);
    for (std::uint32_t c = 0; c < (1u << 24); ++c) {
        const std::uint8_t* px = &pixels[std::size_t{c} * 4];
        const std::uint8_t b = static_cast<std::uint8_t>(c), g = static_cast<std::uint8_t>(c >> 8),
                           r = static_cast<std::uint8_t>(c >> 16);
        const std::uint8_t a = seethru::matte::ChromaKeyAlpha(b, g, r, params);
        const std::uint8_t despilled = seethru::matte::DespillGreen(b, g, r);
        ASSERT_EQ(px[3], a) << "colour " << std::hex << c;
        ASSERT_EQ(px[0], seethru::matte::Premultiply(b, a)) << "colour " << std::hex << c;
        ASSERT_EQ(px[1], seethru::matte::Premultiply(despilled, a)) << "colour " << std::hex << c;
        ASSERT_EQ(px[2], seethru::matte::Premultiply(r, a)) << "colour " << std::hex << c;
    }
}

TEST(ApplyChromaKey, EveryColourGetsExactlyThePixelFunctionsAlpha) {
    ExpectChromaKeyMatchesThePixelFunction(seethru::matte::kGreenKey);
}

TEST(ApplyChromaKey, EveryColourMatchesForOtherKeys) {
    // A key inside the chroma plane with a wide ramp, from 0.05 to 0.6, so that many colours land
    // on partial alpha.
    ExpectChromaKeyMatchesThePixelFunction(KeyParams{0.2f, 0.3f, 0.05f, 0.6f});
    // A key colour outside the chroma plane takes the formula for every pixel.
    ExpectChromaKeyMatchesThePixelFunction(KeyParams{3.0f, -2.0f, 2.5f, 3.5f});
}

TEST(ApplyMatte, EveryColourIsKeyedDespilledAndPremultipliedAsByTheThreeOperations) {
    ExpectMatteMatchesTheThreePixelFunctions(seethru::matte::kGreenKey);
}

TEST(ApplyMatte, EveryColourMatchesForANarrowRamp) {
    // A ramp a thousandth wide: nearly every alpha level sits at the edge of the shortcut.
    ExpectMatteMatchesTheThreePixelFunctions(KeyParams{-0.331f, -0.419f, 0.3f, 0.301f});
    // The opposite extreme: the same key with a ramp a thousand times wider.
    ExpectMatteMatchesTheThreePixelFunctions(KeyParams{-0.331f, -0.419f, 0.0f, 1.0f});
}

TEST(ApplyMatte, EqualsTheThreeOperationsInTurn) {
    // A width of 37 leaves one pixel after the groups of four, in every row.
    Bytes a(37 * 11 * 4);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // i * 97 alone would repeat every 256 bytes, which is every 64 pixels. Adding i >> 3
        // stretches the period to 2048 bytes, longer than the 1628 of this image.
        a[i] = static_cast<std::uint8_t>(i * 97 + (i >> 3));
    }
    // The operations work in place, so the copy must be taken before the first of them runs.
    Bytes b = a;
    seethru::matte::ApplyMatte(View(a, 37, 11, 37 * 4), seethru::matte::kGreenKey);
    const BgraImage image = View(b, 37, 11, 37 * 4);
    // The order matters. The key has to see the original green, which despill would lower, and
    // despill has to compare channels before they are scaled by alpha.
    seethru::matte::ApplyChromaKey(image, seethru::matte::kGreenKey);
    seethru::matte::ApplyDespill(image);
    seethru::matte::PremultiplyAlpha(image);
    EXPECT_EQ(a, b);
}

// Widths that leave 0 to 3 pixels after the groups of four, and a stride with padding
// that must stay untouched.
TEST(ImageOperations, HonourTheStrideAndEveryWidth) {
    for (int width = 1; width <= 9; ++width) {
        // The padding is 12 bytes, three pixels: as much as a loop would overrun if it rounded a
        // row up to a full group of four. With width 5, such a loop would write pixels 5 to 7, all
        // inside the padding.
        const int stride = width * 4 + 12;
        const int height = 3;
        Bytes pixels(static_cast<std::size_t>(stride) * height, 0xEE);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* px = &pixels[static_cast<std::size_t>(y * stride + x * 4)];
                px[0] = static_cast<std::uint8_t>(x * 40);
                px[1] = static_cast<std::uint8_t>(255 - y * 60);
                px[2] = static_cast<std::uint8_t>(x * y * 20);
                px[3] = 0x11;
            }
        }
        // Each operation gets its own copy, so that pixels stays the untouched input for the
        // expected values below.
        Bytes keyed = pixels;
        seethru::matte::ApplyChromaKey(View(keyed, width, height, stride),
                                       seethru::matte::kGreenKey);
        Bytes matted = pixels;
        seethru::matte::ApplyMatte(View(matted, width, height, stride), seethru::matte::kGreenKey);
        for (int y = 0; y < height; ++y) {
            for (int i = width * 4; i < stride; ++i) {
                const auto at = static_cast<std::size_t>(y * stride + i);
                ASSERT_EQ(keyed[at], 0xEE) << "padding written, width " << width;
                ASSERT_EQ(matted[at], 0xEE) << "padding written, width " << width;
            }
            for (int x = 0; x < width; ++x) {
                const auto at = static_cast<std::size_t>(y * stride + x * 4);
                const std::uint8_t* in = &pixels[at];
                const std::uint8_t a =
                    seethru::matte::ChromaKeyAlpha(in[0], in[1], in[2], seethru::matte::kGreenKey);
                EXPECT_EQ(keyed[at + 3], a);
                // Green is the channel that all three steps act on, so it is the one compared
                // here.
                EXPECT_EQ(matted[at + 1],
                          seethru::matte::Premultiply(
                              seethru::matte::DespillGreen(in[0], in[1], in[2]), a));
            }
        }
    }
}

TEST(ImageOperations, EmptyImagesAreLeftAlone) {
    Bytes pixels(16, 7);
    // Three ways to be empty: no width, no height, no memory. The null image has a real size, so
    // the size alone cannot protect it.
    for (const BgraImage& image :
         {BgraImage{pixels.data(), 0, 4, 0}, BgraImage{pixels.data(), 4, 0, 16},
          BgraImage{nullptr, 4, 4, 16}}) {
        seethru::matte::ApplyChromaKey(image, seethru::matte::kGreenKey);
        seethru::matte::ApplyMatte(image, seethru::matte::kGreenKey);
        seethru::matte::ApplyDespill(image);
        seethru::matte::PremultiplyAlpha(image);
        EXPECT_EQ(seethru::matte::AlphaBounds(image, 8), Rect{});
    }
    EXPECT_EQ(pixels, Bytes(16, 7));
}

TEST(ApplyChromaKey, ReplacesTheOldAlphaAndKeepsTheColour) {
    // Bytes are in the order blue, green, red, alpha. Pure green drops from alpha 200 to 0 and
    // white rises from 3 to 255, so the old alpha plays no part.
    Bytes pixels = {0, 255, 0, 200, 255, 255, 255, 3};
    seethru::matte::ApplyChromaKey(View(pixels, 2, 1, 8), seethru::matte::kGreenKey);
    EXPECT_EQ(pixels, (Bytes{0, 255, 0, 0, 255, 255, 255, 255}));
}

TEST(ApplyDespill, WorksOnEveryPixelWhateverItsAlpha) {
    // Green 200 comes down to 50, the larger of blue 10 and red 50. The two pixels differ only in
    // alpha and must get the same colour.
    Bytes pixels = {10, 200, 50, 0, 10, 200, 50, 255};
    seethru::matte::ApplyDespill(View(pixels, 2, 1, 8));
    EXPECT_EQ(pixels, (Bytes{10, 50, 50, 0, 10, 50, 50, 255}));
}

TEST(PremultiplyAlpha, PremultipliesColourAndKeepsAlpha) {
    // With alpha 128, 128 * 128 / 255 = 64.25 gives 64, and 1 * 128 / 255, just over a half, gives
    // 0: fractions are cut off, not rounded. Alpha 0 clears the colour and alpha 255 keeps it.
    Bytes pixels = {255, 128, 1, 128, 9, 9, 9, 0, 9, 9, 9, 255};
    seethru::matte::PremultiplyAlpha(View(pixels, 3, 1, 12));
    EXPECT_EQ(pixels, (Bytes{128, 64, 0, 128, 0, 0, 0, 0, 9, 9, 9, 255}));
}

// --- AlphaBounds ---------------------------------------------------------------------

Bytes Transparent(int w, int h) {
    return Bytes(static_cast<std::size_t>(w) * h * 4, 0);
}
// Assumes rows without padding, w pixels each; images with a wider stride must compute the offset
// themselves.
void SetAlpha(Bytes& p, int w, int x, int y, std::uint8_t a) {
    p[static_cast<std::size_t>((y * w + x) * 4 + 3)] = a;
}

TEST(AlphaBounds, NothingVisibleGivesTheZeroRect) {
    Bytes p = Transparent(10, 6);
    SetAlpha(p, 10, 3, 3, 8);  // alpha exactly 8 does not count
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 10, 6, 40), 8), Rect{});
}

TEST(AlphaBounds, AlphaNineCountsAndEightDoesNot) {
    Bytes p = Transparent(10, 6);
    SetAlpha(p, 10, 2, 1, 8);
    SetAlpha(p, 10, 7, 4, 9);
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 10, 6, 40), 8), (Rect{7, 4, 1, 1}));
}

TEST(AlphaBounds, SpansTheExtremeColumnsAndRows) {
    Bytes p = Transparent(10, 6);
    // Each edge comes from a different pixel: top from row 1, left from column 1, right from
    // column 8, bottom from row 4. Both ends count, so the width is 8 - 1 + 1 = 8 and the height 4
    // - 1 + 1 = 4.
    SetAlpha(p, 10, 4, 1, 255);
    SetAlpha(p, 10, 1, 3, 100);
    SetAlpha(p, 10, 8, 2, 9);
    SetAlpha(p, 10, 5, 4, 255);
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 10, 6, 40), 8), (Rect{1, 1, 8, 4}));
}

TEST(AlphaBounds, FullImage) {
    Bytes p(static_cast<std::size_t>(5 * 3 * 4), 255);
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 5, 3, 20), 8), (Rect{0, 0, 5, 3}));
}

TEST(AlphaBounds, IgnoresStridePadding) {
    // The padding is filled with 255, so a scan that read past column 3 would find opaque pixels
    // and widen the result.
    Bytes p(static_cast<std::size_t>(3 * 24), 255);  // 4 pixels wide rows, 6 pixels of stride
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            p[static_cast<std::size_t>(y * 24 + x * 4 + 3)] = 0;
        }
    }
    p[static_cast<std::size_t>(1 * 24 + 2 * 4 + 3)] = 50;
    EXPECT_EQ(seethru::matte::AlphaBounds(BgraImage{p.data(), 4, 3, 24}, 8), (Rect{2, 1, 1, 1}));
}

TEST(AlphaBounds, ThresholdIsAParameter) {
    Bytes p = Transparent(4, 4);
    SetAlpha(p, 4, 1, 1, 100);
    // The threshold itself does not count: alpha 100 is visible above 99 but not above 100.
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 4, 4, 16), 99), (Rect{1, 1, 1, 1}));
    EXPECT_EQ(seethru::matte::AlphaBounds(View(p, 4, 4, 16), 100), Rect{});
}

// --- CopyRegion ----------------------------------------------------------------------

TEST(CopyRegion, CopiesRowsWithoutGaps) {
    const int w = 6, h = 5, stride = 6 * 4 + 8;
    Bytes p(static_cast<std::size_t>(stride * h));
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The buffer has 32 * 5 = 160 bytes, fewer than 256, so every byte is unique and a copy
        // from the wrong offset cannot match by chance.
        p[i] = static_cast<std::uint8_t>(i);
    }
    // The output starts with the wrong size and old contents; the call must resize and overwrite
    // it, not append to it.
    Bytes out(3, 0xCC);
    seethru::matte::CopyRegion(BgraImage{p.data(), w, h, stride}, Rect{2, 1, 3, 2}, out);
    ASSERT_EQ(out.size(), 3u * 2u * 4u);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < 12; ++i) {
            // The first byte copied is at 1 * 32 + 2 * 4 = 40 in the source, and the second output
            // row follows directly at byte 12.
            EXPECT_EQ(out[static_cast<std::size_t>(y * 12 + i)],
                      p[static_cast<std::size_t>((1 + y) * stride + 2 * 4 + i)]);
        }
    }
}

// --- The scaling rule ----------------------------------------------------------------

// Each source pixel carries its own column in blue/green and its row in red/alpha.
Bytes Coordinates(int w, int h) {
    Bytes p(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p[static_cast<std::size_t>((y * w + x) * 4)];
            // One byte cannot hold coordinates past 255, so each takes two. Column 1079 is stored
            // as blue 55 and green 4, since 4 * 256 + 55 = 1079.
            px[0] = static_cast<std::uint8_t>(x);
            px[1] = static_cast<std::uint8_t>(x >> 8);
            px[2] = static_cast<std::uint8_t>(y);
            px[3] = static_cast<std::uint8_t>(y >> 8);
        }
    }
    return p;
}
// Reads back the source column that ended up at (x, y). w is the width of the image being read,
// whose rows must have no padding.
int ColumnAt(const Bytes& p, int w, int x, int y) {
    const std::uint8_t* px = &p[static_cast<std::size_t>((y * w + x) * 4)];
    return px[0] | (px[1] << 8);
}
int RowAt(const Bytes& p, int w, int x, int y) {
    const std::uint8_t* px = &p[static_cast<std::size_t>((y * w + x) * 4)];
    return px[2] | (px[3] << 8);
}

TEST(ScaleNearest, From1080To720SamplesRowsAndColumns0134679) {
    Bytes source = Coordinates(1080, 1080);
    Bytes canvas(720u * 720u * 4u);
    seethru::matte::ScaleNearest(View(source, 1080, 1080, 1080 * 4),
                                 View(canvas, 720, 720, 720 * 4));
    // The step is 1080 / 720 = 1.5 source pixels, cut down to a whole number: 2 gives 3 and 3
    // gives 4.5, so 4. Every third source pixel (2, 5, 8) is skipped.
    const int expected[] = {0, 1, 3, 4, 6, 7, 9, 10, 12};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ColumnAt(canvas, 720, i, 5), expected[i]) << i;
        EXPECT_EQ(RowAt(canvas, 720, 5, i), expected[i]) << i;
    }
    // Walks the last canvas row and the last canvas column, so the far edges are covered as well
    // as the start.
    for (int i = 0; i < 720; ++i) {
        ASSERT_EQ(ColumnAt(canvas, 720, i, 719), 1080 * i / 720) << i;
        ASSERT_EQ(RowAt(canvas, 720, 719, i), 1080 * i / 720) << i;
    }
    // 1080 * 719 / 720 is 1078.5, so the last source column, 1079, is never sampled.
    EXPECT_EQ(ColumnAt(canvas, 720, 719, 0), 1078);
}

TEST(ScaleNearest, SameSizeCopiesUnchanged) {
    Bytes source = Coordinates(720, 720);
    Bytes canvas(720u * 720u * 4u, 1);
    seethru::matte::ScaleNearest(View(source, 720, 720, 720 * 4), View(canvas, 720, 720, 720 * 4));
    EXPECT_EQ(canvas, source);
}

TEST(ScaleNearest, ANonSquareSourceIsStretchedWithIndependentFactors) {
    Bytes source = Coordinates(640, 360);
    Bytes canvas(100u * 100u * 4u);
    seethru::matte::ScaleNearest(View(source, 640, 360, 640 * 4), View(canvas, 100, 100, 100 * 4));
    // The factors are 6.4 across and 3.6 down. The last index, 99, reads column 633 and row 356,
    // which a single shared factor could not give.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ColumnAt(canvas, 100, i, 0), 640 * i / 100);
        ASSERT_EQ(RowAt(canvas, 100, 0, i), 360 * i / 100);
    }
}

TEST(ScaleNearest, UpscalingRepeatsSourcePixels) {
    Bytes source = Coordinates(3, 2);
    Bytes canvas(7u * 7u * 4u);
    seethru::matte::ScaleNearest(View(source, 3, 2, 12), View(canvas, 7, 7, 28));
    const int columns[] = {0, 0, 0, 1, 1, 2, 2};  // 3 * i / 7
    const int rows[] = {0, 0, 0, 0, 1, 1, 1};     // 2 * i / 7
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ColumnAt(canvas, 7, i, 0), columns[i]);
        EXPECT_EQ(RowAt(canvas, 7, 0, i), rows[i]);
    }
}

TEST(ScaleNearest, IndexArithmeticIsUnsigned32BitWithTruncation) {
    EXPECT_EQ(seethru::matte::NearestSourceIndex(1080, 720, 2), 3u);
    EXPECT_EQ(seethru::matte::NearestSourceIndex(1080, 720, 719), 1078u);
    // 2^21 * 4095 wraps in 32 bits: the rule is unsigned 32-bit arithmetic.
    EXPECT_EQ(seethru::matte::NearestSourceIndex(1u << 21, 4096, 4095),
              static_cast<std::uint32_t>((1ull << 21) * 4095 % (1ull << 32)) / 4096);
}

TEST(ScaleNearest, HonoursStrides) {
    Bytes source = Coordinates(4, 4);
    Bytes padded(4u * 40u, 0);
    for (int y = 0; y < 4; ++y) {
        // Spreads the 16-byte rows out to 40 bytes, with zeros between them.
        std::copy_n(&source[static_cast<std::size_t>(y * 16)], 16,
                    &padded[static_cast<std::size_t>(y * 40)]);
    }
    Bytes canvas(2u * 24u, 0xEE);
    seethru::matte::ScaleNearest(BgraImage{padded.data(), 4, 4, 40},
                                 BgraImage{canvas.data(), 2, 2, 24});
    EXPECT_EQ(canvas[0], 0);       // column 0
    EXPECT_EQ(canvas[4], 2);       // column 2
    // Red holds the source row. If the source stride were ignored, row 2 would be read at byte 32,
    // inside the zero padding, and this would be 0.
    EXPECT_EQ(canvas[24 + 2], 2);  // row 2
    EXPECT_EQ(canvas[8], 0xEE);    // padding untouched
}

}  // namespace
