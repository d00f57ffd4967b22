// seethru::mfd::Decoder over FFmpeg, on small clips written by the tests themselves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "mfd/decoder.h"
#include "support/seethru_test_support.h"

namespace {

using seethru_test::Bgra;
using seethru_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Everything one run of the decoder delivered. The three vectors are parallel: entry i of each
// belongs to the i-th frame handed out. Times and durations are in ticks, ten million to the
// second.
struct Decoded {
    std::vector<Bytes> frames;
    std::vector<std::uint64_t> times;
    std::vector<std::uint64_t> durations;
    bool failed = false;
};

// NextFrame returns false both at a clean end and after an error, so failed() is read once the
// loop is over to tell the two apart. The decoder is used up afterwards, but it is taken by
// reference so that a test can still query it. Each frame is copied out of the one buffer, which
// the next call fills again.
Decoded DecodeAll(seethru::mfd::Decoder& decoder) {
    Decoded out;
    Bytes pixels;
    std::uint64_t time = 0, duration = 0;
    while (decoder.NextFrame(pixels, time, duration)) {
        out.frames.push_back(pixels);
        out.times.push_back(time);
        out.durations.push_back(duration);
    }
    out.failed = decoder.failed();
    return out;
}

// Frames are tightly packed rows of four bytes per pixel in b, g, r, a order, with no padding
// between rows. For width 64, pixel (22, 18) starts at (18 * 64 + 22) * 4 = 4696. x and y must lie
// inside the frame, as nothing checks them here.
Bgra PixelAt(const Bytes& frame, int width, int x, int y) {
    const std::uint8_t* px = &frame[static_cast<std::size_t>((y * width + x) * 4)];
    return Bgra{px[0], px[1], px[2], px[3]};
}

// The tolerance covers the colours only. Alpha must be exactly 255, and the alpha of the expected
// pixel is not looked at.
void ExpectNear(const Bgra& actual, const Bgra& expected, int tolerance) {
    EXPECT_NEAR(actual.b, expected.b, tolerance) << actual << " vs " << expected;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << actual << " vs " << expected;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << actual << " vs " << expected;
    EXPECT_EQ(actual.a, 255);
}

// --- Ticks ---------------------------------------------------------------------------

TEST(Ticks, RoundHalfAwayFromZero) {
    // The arguments are a time stamp and the numerator and denominator of its time base in
    // seconds, so the result is stamp * num * 10,000,000 / den.
    EXPECT_EQ(seethru::mfd::TicksOf(1, 1, 20000000), 1u);  // 0.5 tick
    EXPECT_EQ(seethru::mfd::TicksOf(3, 1, 20000000), 2u);  // 1.5 ticks
    EXPECT_EQ(seethru::mfd::TicksOf(1, 1, 30000000), 0u);  // 0.33 tick
    EXPECT_EQ(seethru::mfd::TicksOf(1, 1, 24), 416667u);
    EXPECT_EQ(seethru::mfd::TicksOf(2, 1, 24), 833333u);
    // The time base of 29.97 frames/s: 1001 / 30000 s is 333,666.67 ticks, rounded up.
    EXPECT_EQ(seethru::mfd::TicksOf(1, 1001, 30000), 333667u);
    EXPECT_EQ(seethru::mfd::TicksOf(90000, 1, 90000), 10000000u);
    // The product 10^12 * 10^7 = 10^19 is above the largest signed 64-bit value, about 9.22 *
    // 10^18, though the result fits easily. A plain signed multiplication before the division
    // would overflow.
    EXPECT_EQ(seethru::mfd::TicksOf(1'000'000'000'000, 1, 90000), 111'111'111'111'111u);
}

// Each of these has no usable time, and zero is the answer instead of a huge unsigned number or a
// division by zero.
TEST(Ticks, NegativeUnknownOrWithoutTimeBaseIsZero) {
    EXPECT_EQ(seethru::mfd::TicksOf(-1, 1, 24), 0u);
    // The fourth argument says whether the stamp is known; false gives zero even though 5 in 1/24
    // s would be a valid time.
    EXPECT_EQ(seethru::mfd::TicksOf(5, 1, 24, false), 0u);
    EXPECT_EQ(seethru::mfd::TicksOf(5, 0, 24), 0u);
    EXPECT_EQ(seethru::mfd::TicksOf(5, 1, 0), 0u);
}

// The arguments are a frame rate, not a time base, so the fraction is the other way up than for
// TicksOf: 30000, 1001 here gives the same 333,667 as 1, 1001, 30000 there. A rate that is zero,
// negative or has a zero denominator gives 0.
TEST(Ticks, DefaultFrameDurationIsComputedInSinglePrecision) {
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(24, 1), 416667u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(25, 1), 400000u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(30000, 1001), 333667u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(60, 1), 166667u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(0, 1), 0u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(-24, 1), 0u);
    EXPECT_EQ(seethru::mfd::DefaultFrameDuration(24, 0), 0u);
}

// --- Open ----------------------------------------------------------------------------

TEST(DecoderOpen, FolderMissingEmptyAndNonMediaFilesFail) {
    TempDir dir;
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir.path()));
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "missing.mp4"));
    EXPECT_FALSE(seethru::mfd::Decoder::Open(""));
    seethru_test::WriteBytes(dir / "empty.mp4", {});
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "empty.mp4"));
    // The name ends in .mp4 but the content is plain text, so the extension alone must not be
    // enough to open a file.
    const std::string text = "this is not a video\n";
    seethru_test::WriteBytes(dir / "text.mp4", Bytes(text.begin(), text.end()));
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "text.mp4"));
}

// This file is valid media, unlike the ones above; what it lacks is a video stream. WriteAudioOnly
// is asserted first so that a failed write cannot pass for the expected refusal.
TEST(DecoderOpen, AudioOnlyFileFails) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteAudioOnly(dir / "voice.wav", 0.5, &error)) << error;
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "voice.wav"));
}

// Builds an uncompressed YUV4MPEG2 file in memory: one text header, then for each frame a FRAME
// line and its samples. C444 means three planes of full size, so a 4 x 2 frame holds 24 bytes. A
// size with a zero in it leaves the header well formed and the frames without samples.
std::string Y4m(int width, int height, int frames) {
    std::string file = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                       " F24:1 Ip A1:1 C444\n";
    for (int i = 0; i < frames; ++i) {
        file += "FRAME\n" + std::string(static_cast<std::size_t>(width * height * 3), '\x80');
    }
    return file;
}

TEST(DecoderOpen, ZeroSizedStreamFails) {
    TempDir dir;
    // The three files come from the same builder and differ only in their size, so the good one
    // proves that it is the zero and not the format that makes Open fail.
    const std::string good = Y4m(4, 2, 1), zero = Y4m(0, 0, 1), zeroWidth = Y4m(0, 2, 1);
    seethru_test::WriteBytes(dir / "good.y4m", Bytes(good.begin(), good.end()));
    seethru_test::WriteBytes(dir / "zero.y4m", Bytes(zero.begin(), zero.end()));
    seethru_test::WriteBytes(dir / "zero-width.y4m", Bytes(zeroWidth.begin(), zeroWidth.end()));
    EXPECT_TRUE(seethru::mfd::Decoder::Open(dir / "good.y4m"));  // the same file with a size opens
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "zero.y4m"));
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "zero-width.y4m"));
}

// --- Frames --------------------------------------------------------------------------

seethru_test::Painter Pattern() {
    return [](int index, int x, int y) {
        return Bgra{static_cast<std::uint8_t>(x * 13 + index), static_cast<std::uint8_t>(y * 29),
                    static_cast<std::uint8_t>(x * y + 50 * index), 7};
    };
}

TEST(DecoderFrames, RawClipGivesBackEveryPixelWithAlpha255) {
    TempDir dir;
    // A row of 17 pixels is 68 bytes, not a multiple of 16 or 32, so alignment padding left in the
    // output would shift the rows after the first.
    seethru_test::MakeRawClip(dir / "raw.avi", 17, 9, 3, Pattern());
    auto decoder = seethru::mfd::Decoder::Open(dir / "raw.avi");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->width(), 17u);
    EXPECT_EQ(decoder->height(), 9u);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_FALSE(d.failed);
    ASSERT_EQ(d.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d.frames[static_cast<std::size_t>(i)].size(), 17u * 9u * 4u);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 17; ++x) {
                Bgra expected = Pattern()(i, x, y);
                expected.a = 255;
                // The comparison is exact, without a tolerance, because the raw clip loses
                // nothing.
                ASSERT_EQ(PixelAt(d.frames[static_cast<std::size_t>(i)], 17, x, y), expected)
                    << "frame " << i << " at " << x << ", " << y;
            }
        }
    }
}

TEST(DecoderFrames, TimesAreTicksOfTheFramesTimeStamps) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "raw.avi", 4, 4, 4, Pattern());
    auto decoder = seethru::mfd::Decoder::Open(dir / "raw.avi");
    ASSERT_TRUE(decoder);
    // Read before any frame is decoded, so it has to come from the stream's frame rate.
    EXPECT_EQ(decoder->defaultFrameDuration(), 416667u);
    const Decoded d = DecodeAll(*decoder);
    // Each time is rounded from its own stamp. Adding up rounded durations would drift: 416667 * 2
    // = 833334, while 2 / 24 s is 833333.
    EXPECT_EQ(d.times, (std::vector<std::uint64_t>{0, 416667, 833333, 1250000}));
    EXPECT_EQ(d.durations, (std::vector<std::uint64_t>{416667, 416667, 416667, 416667}));
    // Still the start of the last frame after the end was reached, not the end of the clip.
    EXPECT_EQ(decoder->lastPresentationTime(), 1250000u);
}

TEST(DecoderFrames, CleanEndIsNotAFailureAndStaysEnded) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "raw.avi", 4, 4, 1, Pattern());
    auto decoder = seethru::mfd::Decoder::Open(dir / "raw.avi");
    ASSERT_TRUE(decoder);
    Bytes pixels;
    std::uint64_t time = 0, duration = 0;
    EXPECT_TRUE(decoder->NextFrame(pixels, time, duration));
    // The first call past the end finds the end; the second one, below, checks that asking again
    // neither restarts the clip nor turns the end into a failure.
    EXPECT_FALSE(decoder->NextFrame(pixels, time, duration));
    EXPECT_FALSE(decoder->failed());
    EXPECT_FALSE(decoder->NextFrame(pixels, time, duration));
    EXPECT_FALSE(decoder->failed());
}

// A well-formed file with no frames is different from the zero-byte file that Open refuses: it
// opens, and its first NextFrame reports a clean end.
TEST(DecoderFrames, ClipWithoutFramesEndsCleanlyAtOnce) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "empty.avi", 4, 4, 0, Pattern());
    auto decoder = seethru::mfd::Decoder::Open(dir / "empty.avi");
    ASSERT_TRUE(decoder);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_TRUE(d.frames.empty());
    EXPECT_FALSE(d.failed);
}

// H.264 may store frames in another order than they are shown, so a decoder that handed them out
// as stored would give times that jump back and forth.
TEST(DecoderFrames, H264ClipWithReorderedFramesComesOutInPresentationOrder) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 64, 48, 12,
                               seethru_test::GreenWithSquare(10, 10, 16));
    auto decoder = seethru::mfd::Decoder::Open(dir / "clip.mp4");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->width(), 64u);
    EXPECT_EQ(decoder->height(), 48u);
    // 12 frames at 24 frames/s; MP4 may leave the last frame's duration out.
    EXPECT_GE(decoder->clipDuration(), 4583333u);
    EXPECT_LE(decoder->clipDuration(), 5000000u);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_FALSE(d.failed);
    ASSERT_EQ(d.frames.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(d.times[i], seethru::mfd::TicksOf(static_cast<std::int64_t>(i), 1, 24)) << i;
        EXPECT_EQ(d.durations[i], 416667u) << i;
    }
    // Flat areas come back close to the painted colours.
    ExpectNear(PixelAt(d.frames[5], 64, 2, 2), Bgra{0, 255, 0, 255}, 6);
    ExpectNear(PixelAt(d.frames[5], 64, 22, 18), Bgra{40, 120, 230, 255}, 6);
}

TEST(DecoderFrames, MovedDecoderKeepsDecoding) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "raw.avi", 4, 4, 2, Pattern());
    auto opened = seethru::mfd::Decoder::Open(dir / "raw.avi");
    ASSERT_TRUE(opened);
    // The moved-from object lives until the end of the test and is destroyed after the new one, so
    // it must have given up everything that the new decoder frees.
    seethru::mfd::Decoder decoder = std::move(*opened);
    EXPECT_EQ(DecodeAll(decoder).frames.size(), 2u);
}

// --- Colour space and range ----------------------------------------------------------

void ExpectColourSurvives(int colorSpace, bool fullRange) {
    TempDir dir;
    const Bgra colour{30, 200, 60, 255};
    seethru_testing::ClipSpec params;
    params.path = dir / "clip.mkv";
    params.encoder = "ffv1";
    params.pixelFormat = "yuv444p";
    params.width = 8;
    params.height = 8;
    params.frames = 1;
    params.colorSpace = colorSpace;
    params.fullRange = fullRange;
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteClip(
        params, seethru_test::Fill(8, 8, seethru_test::Solid(colour)), &error))
        << error;
    auto decoder = seethru::mfd::Decoder::Open(params.path);
    ASSERT_TRUE(decoder);
    const Decoded d = DecodeAll(*decoder);
    ASSERT_EQ(d.frames.size(), 1u);
    ExpectNear(PixelAt(d.frames[0], 8, 3, 3), colour, 2);
}

// Read with the wrong range or matrix, this green would be off by 10 levels or more.
TEST(DecoderColour, LimitedRangeBt601) {
    // 6 is the BT.601 matrix and 1, further down, is BT.709, numbered as in FFmpeg's AVColorSpace.
    ExpectColourSurvives(6, false);
}
TEST(DecoderColour, FullRangeBt601) {
    ExpectColourSurvives(6, true);
}
TEST(DecoderColour, LimitedRangeBt709) {
    ExpectColourSurvives(1, false);
}
TEST(DecoderColour, FullRangeBt709) {
    ExpectColourSurvives(1, true);
}

// --- Failures after frames -----------------------------------------------------------

TEST(DecoderFailure, TruncatedFileFailsAfterItsFrames) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 64, 48, 24,
                               seethru_test::GreenWithSquare(4, 4, 20));
    Bytes bytes = seethru_test::ReadBytes(dir / "clip.mp4");
    // Keeps the first 70 percent. The index still lists all 24 frames, but the data of the later
    // ones is gone.
    bytes.resize(bytes.size() * 7 / 10);
    seethru_test::WriteBytes(dir / "cut.mp4", bytes);
    auto decoder = seethru::mfd::Decoder::Open(dir / "cut.mp4");
    ASSERT_TRUE(decoder);  // the index is in front and survives
    const Decoded d = DecodeAll(*decoder);
    EXPECT_GT(d.frames.size(), 0u);
    EXPECT_LT(d.frames.size(), 24u);
    // Running out of data before the last listed frame must count as a failure. Taken for a clean
    // end, it would pass a shortened clip off as complete.
    EXPECT_TRUE(d.failed);
}

// The end of each packet of the file, in file order.
std::vector<std::int64_t> PacketEnds(const std::string& path) {
    std::vector<std::int64_t> ends;
    AVFormatContext* format = nullptr;
    // On failure the list stays empty, and the caller's check for 24 entries then stops the test.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
        return ends;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // pos is the packet's byte offset in the file, so adding the size gives the first byte
        // after it.
        ends.push_back(packet->pos + packet->size);
        // av_read_frame puts a new reference in the packet each time, so the old one has to be
        // released first or its data would leak.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return ends;
}

// Unlike the cut at 70 percent, this one leaves no half packet behind that could raise a read
// error. The file simply stops after eleven whole packets, which looks like a normal end unless
// the decoder notices that frames are missing.
TEST(DecoderFailure, FileCutBetweenTwoPacketsFailsAfterItsFrames) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 64, 48, 24,
                               seethru_test::GreenWithSquare(4, 4, 20));
    const std::vector<std::int64_t> ends = PacketEnds(dir / "clip.mp4");
    // One packet per frame; this also makes ends[10] below a valid access.
    ASSERT_EQ(ends.size(), 24u);
    Bytes bytes = seethru_test::ReadBytes(dir / "clip.mp4");
    bytes.resize(static_cast<std::size_t>(ends[10]));  // nothing of packet 11 is left
    seethru_test::WriteBytes(dir / "cut.mp4", bytes);
    auto decoder = seethru::mfd::Decoder::Open(dir / "cut.mp4");
    ASSERT_TRUE(decoder);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_GT(d.frames.size(), 0u);
    EXPECT_LT(d.frames.size(), 24u);
    EXPECT_TRUE(d.failed);
}

TEST(DecoderFailure, TruncatedFileWithItsIndexAtTheEndDoesNotOpen) {
    TempDir dir;
    // Written through WriteClip directly, since the clips of MakeH264Clip have their index in
    // front. With the index at the end, cutting the file in half removes it, and an MP4 file
    // cannot be read without it. The loss therefore shows in Open and not after some frames.
    seethru_testing::ClipSpec params;
    params.path = dir / "clip.mp4";
    params.encoder = "libx264";
    params.pixelFormat = "yuv420p";
    params.width = 32;
    params.height = 32;
    params.frames = 12;
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteClip(
        params, seethru_test::Fill(32, 32, seethru_test::GreenWithSquare(4, 4, 8)), &error))
        << error;
    Bytes bytes = seethru_test::ReadBytes(params.path);
    bytes.resize(bytes.size() / 2);
    seethru_test::WriteBytes(dir / "cut.mp4", bytes);
    EXPECT_FALSE(seethru::mfd::Decoder::Open(dir / "cut.mp4"));
}

TEST(DecoderFailure, CorruptedFrameDataFailsAfterTheGoodFrames) {
    TempDir dir;
    seethru_testing::ClipSpec params;
    params.path = dir / "clip.avi";
    params.encoder = "mpeg4";
    params.pixelFormat = "yuv420p";
    params.width = 64;
    params.height = 64;
    params.frames = 24;
    std::string error;
    ASSERT_TRUE(seethru_testing::WriteClip(
        params,
        seethru_test::Fill(64, 64,
                           [](int i, int x, int y) {
                               return Bgra{static_cast<std::uint8_t>(x * 4 + i * 7),
                                           static_cast<std::uint8_t>(y * 4),
                                           static_cast<std::uint8_t>((x ^ y) * 8 + i), 255};
                           }),
        &error))
        << error;
    Bytes bytes = seethru_test::ReadBytes(params.path);
    const std::size_t at = bytes.size() * 6 / 10;
    // The file keeps its length and only 16 bytes about 60 percent in are changed, so the
    // container still opens and the frames before that point are intact. XOR with a value other
    // than zero is sure to change each byte, which writing a fixed value would not be.
    for (std::size_t i = at; i < at + 16; ++i) {
        bytes[i] ^= 0x5A;
    }
    seethru_test::WriteBytes(dir / "corrupt.avi", bytes);
    auto decoder = seethru::mfd::Decoder::Open(dir / "corrupt.avi");
    ASSERT_TRUE(decoder);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_GT(d.frames.size(), 0u);
    // Decoding has to stop at the damage: a decoder that hid the bad frame and went on could
    // deliver all 24.
    EXPECT_LT(d.frames.size(), 24u);
    EXPECT_TRUE(d.failed);
}

}  // namespace
