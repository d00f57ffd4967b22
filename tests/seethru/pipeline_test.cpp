// The whole pipeline (seethru::pet_matte::Prepare) on small generated clips and on
// fake frame sources, with each result code.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "matte/pixel.h"
#include "mfd/decoder.h"
#include "pcmat/reader.h"
#include "pet_matte/pipeline.h"
#include "support/file_size_limit.h"
#include "support/seethru_test_support.h"

namespace {

using seethru::pet_matte::Prepare;
using seethru::pet_matte::Result;
using seethru_test::Bgra;
using seethru_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Compares code and message, and prints the message when the code is wrong, which shows at which
// step Prepare stopped.
void ExpectResult(const Result& result, int code, const std::string& message) {
    EXPECT_EQ(result.code, code) << result.message;
    EXPECT_EQ(result.message, message);
}

// The destination holds no file that a reader would accept.
void ExpectNoValidFile(const std::string& path) {
    // Open fails for a missing file as well as for an unfinished one, so this check does not tell
    // them apart. Tests that care whether the file was left behind also call Exists.
    EXPECT_FALSE(seethru::pcmat::Reader::Open(path)) << path;
}

// A frame source with knobs: its size, its frames, and whether it ends in failure.
class FakeSource final : public seethru::pet_matte::VideoSource {
  public:
    FakeSource(std::uint32_t width, std::uint32_t height, int frames, bool failAtEnd, Bgra colour)
        : _width(width), _height(height), _frames(frames), _failAtEnd(failAtEnd), _colour(colour) {}
    std::uint32_t width() const override { return _width; }
    std::uint32_t height() const override { return _height; }
    bool NextFrame(Bytes& pixels, std::uint64_t& time, std::uint64_t& duration) override {
        // A false return means either the end or a failure, and failed() tells which. The flag is
        // set only here, so it has to be asked after NextFrame has returned false.
        if (_delivered == _frames) {
            _failed = _failAtEnd;
            return false;
        }
        pixels.assign(static_cast<std::size_t>(_width) * _height * 4, 0);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = _colour.b;
            pixels[i + 1] = _colour.g;
            pixels[i + 2] = _colour.r;
            // The alpha is 255 whatever _colour.a says, so a default colour of {} still yields
            // opaque pixels.
            pixels[i + 3] = 255;
        }
        // At 10000000 ticks per second, 400000 ticks are 40 ms: frames start at 0, 40 ms, 80 ms
        // and so on without gaps.
        time = static_cast<std::uint64_t>(_delivered) * 400000;
        duration = 400000;
        ++_delivered;
        return true;
    }
    bool failed() const override { return _failed; }

  private:
    std::uint32_t _width, _height;
    int _frames;
    bool _failAtEnd;
    Bgra _colour;
    int _delivered = 0;
    bool _failed = false;
};

// Returns an opener that ignores its path and makes a new source on each call, so frame counting
// starts from 0 every time. The settings are captured by value, but opened is a pointer: the
// counter behind it must outlive the opener.
seethru::pet_matte::SourceOpener Fake(std::uint32_t width, std::uint32_t height, int frames,
                                      bool failAtEnd, Bgra colour = Bgra{0, 0, 255, 255},
                                      int* opened = nullptr) {
    return [=](const std::string&) -> std::unique_ptr<seethru::pet_matte::VideoSource> {
        if (opened != nullptr) {
            ++*opened;
        }
        return std::make_unique<FakeSource>(width, height, frames, failAtEnd, colour);
    };
}

// --- The edge --------------------------------------------------------------------------

TEST(PrepareEdge, AboveTheLargestFailsBeforeAnythingIsOpened) {
    TempDir dir;
    // Counts the calls of the opener. A count of 0 proves that the edge was rejected before the
    // source was touched.
    int opened = 0;
    ExpectResult(
        Prepare(dir / "source.mp4", dir / "out.kibmat", 4097, Fake(8, 8, 1, false, {}, &opened)),
        -2, "targetEdge out of range [0, 4096]");
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
    // With empty paths the error is still the one about the edge, so that check also comes before
    // any look at the source or the destination.
    ExpectResult(Prepare("", "", 0xFFFFFFFFu), -2, "targetEdge out of range [0, 4096]");
}

TEST(PrepareEdge, LargestEdgeIsAccepted) {
    TempDir dir;
    // 4096 is the last allowed value, one less than the edge refused above. The canvas takes the
    // edge as given, even when the source is only 16 x 16.
    ExpectResult(Prepare("fake", dir / "out.kibmat", 4096, Fake(16, 16, 1, false)), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->canvasWidth(), 4096u);
    EXPECT_EQ(reader->canvasHeight(), 4096u);
}

TEST(PrepareEdge, ZeroMeans720) {
    TempDir dir;
    ExpectResult(Prepare("fake", dir / "out.kibmat", 0, Fake(16, 16, 1, false)), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->canvasWidth(), 720u);
    EXPECT_EQ(reader->canvasHeight(), 720u);
    // The source is opaque red: the whole canvas is the region.
    EXPECT_EQ(reader->entries()[0].regionWidth, 720);
    EXPECT_EQ(reader->entries()[0].regionHeight, 720);
}

// --- Source failures -------------------------------------------------------------------

TEST(PrepareSource, FolderMissingFileAndAudioOnlyFileFailWithMinusOne) {
    TempDir dir;
    std::string error;
    // The sound file has to exist and be well formed, so that the failure comes from the lack of a
    // video stream and not from a missing file.
    ASSERT_TRUE(seethru_testing::WriteAudioOnly(dir / "voice.wav", 0.3, &error)) << error;
    for (const std::string& source :
         {dir.path(), dir / "missing.mp4", dir / "voice.wav", std::string()}) {
        // All four sources give the same code and message. No destination appears, which shows
        // that the source is opened before the output file is created.
        ExpectResult(Prepare(source, dir / "out.kibmat", 64), -1, "cannot open source video");
        EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat")) << source;
    }
}

TEST(PrepareSource, ZeroSizedStreamFailsWithMinusOne) {
    TempDir dir;
    // The stream header is readable but states a size of 0 x 0. The real opener refuses it, hence
    // -1; a source that opens and then reports a bad size gives -2, as the next test shows.
    const std::string y4m = "YUV4MPEG2 W0 H0 F24:1 Ip A1:1 C444\nFRAME\n";
    seethru_test::WriteBytes(dir / "zero.y4m", Bytes(y4m.begin(), y4m.end()));
    ExpectResult(Prepare(dir / "zero.y4m", dir / "out.kibmat", 64), -1, "cannot open source video");
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
}

TEST(PrepareSource, SizesNotPositiveAsSigned32BitFailWithMinusTwo) {
    TempDir dir;
    // 0x80000000 is 2147483648, which becomes negative as a signed 32-bit number. The second case
    // checks that a height of 0 is refused even when the width is good.
    ExpectResult(Prepare("fake", dir / "out.kibmat", 64, Fake(0x80000000u, 16, 1, false)), -2,
                 "invalid source dimensions");
    ExpectResult(Prepare("fake", dir / "out.kibmat", 64, Fake(16, 0, 1, false)), -2,
                 "invalid source dimensions");
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
}

// --- Destination and writing -----------------------------------------------------------

TEST(PrepareDestination, DestinationThatCannotBeCreatedFailsWithMinusThree) {
    TempDir dir;
    ExpectResult(Prepare("fake", dir / "no-folder/out.kibmat", 64, Fake(16, 16, 1, false)), -3,
                 "cannot open destination");
    // Here the destination is an existing folder, which cannot be opened as a file for writing.
    ExpectResult(Prepare("fake", dir.path(), 64, Fake(16, 16, 1, false)), -3,
                 "cannot open destination");
}

TEST(PrepareDestination, FrameThatCannotBeWrittenFailsWithMinusThree) {
    TempDir dir;
    Result result;
    {
        // Once the 128-byte header is written, 72 bytes are left. The inner scope ends the limit
        // before the result is checked.
        seethru_test::FileSizeLimit limit(200);  // the header fits, no frame does
        result = Prepare("fake", dir / "out.kibmat", 64, Fake(16, 16, 2, false));
    }
    ExpectResult(result, -3, "frame write failed");
    // A failed frame leaves the file in place, whereas a failed finish deletes it, so a caller has
    // to clean up after this error itself.
    EXPECT_TRUE(seethru_test::Exists(dir / "out.kibmat"));  // unfinished, header of zeros
    ExpectNoValidFile(dir / "out.kibmat");
}

TEST(PrepareDestination, FileThatCannotBeFinishedFailsWithMinusThreeAndIsDeleted) {
    TempDir dir;
    // One opaque 64 x 64 frame of one colour compresses to a few dozen bytes; the
    // limit leaves room for the header and the frame but not for the index.
    ExpectResult(Prepare("fake", dir / "probe.kibmat", 64, Fake(16, 16, 1, false)), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "probe.kibmat");
    ASSERT_TRUE(reader);
    // The index starts where the last block ends, so this offset is the exact size of header and
    // frame together. It applies to the second run because equal input gives equal bytes.
    const rlim_t framesEnd = reader->header().indexOffset;
    Result result;
    {
        // Twenty bytes are less than the 48 of one index entry, so the frame is stored and Finish
        // is the step that fails.
        seethru_test::FileSizeLimit limit(framesEnd + 20);
        result = Prepare("fake", dir / "out.kibmat", 64, Fake(16, 16, 1, false));
    }
    ExpectResult(result, -3, "finalize failed");
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
}

// --- How the frames end ----------------------------------------------------------------

TEST(PrepareFrames, SourceFailingAfterFramesFailsWithMinusTwo) {
    TempDir dir;
    // Three good frames do not turn the run into a success. Finish is not reached, and the file
    // keeps its zero header.
    ExpectResult(Prepare("fake", dir / "out.kibmat", 32, Fake(16, 16, 3, true)), -2,
                 "decode failed before end of stream");
    EXPECT_TRUE(seethru_test::Exists(dir / "out.kibmat"));
    ExpectNoValidFile(dir / "out.kibmat");
}

TEST(PrepareFrames, SourceFailingAtOnceFailsWithMinusTwo) {
    TempDir dir;
    // There are no frames here either, but the failure of the source takes precedence over the
    // message "no frames decoded".
    ExpectResult(Prepare("fake", dir / "out.kibmat", 32, Fake(16, 16, 0, true)), -2,
                 "decode failed before end of stream");
    ExpectNoValidFile(dir / "out.kibmat");
}

TEST(PrepareFrames, SourceEndingWithoutFramesFailsWithMinusTwo) {
    TempDir dir;
    // The same source without the failure: a clean end after zero frames is an error with its own
    // message.
    ExpectResult(Prepare("fake", dir / "out.kibmat", 32, Fake(16, 16, 0, false)), -2,
                 "no frames decoded");
    ExpectNoValidFile(dir / "out.kibmat");
}

TEST(PrepareFrames, RealClipWithoutFramesFailsWithMinusTwo) {
    TempDir dir;
    // Takes the same path with a real file and the real decoder: the container opens, so the code
    // is -2 and not -1.
    seethru_test::MakeRawClip(dir / "empty.avi", 8, 8, 0, seethru_test::Solid({}));
    ExpectResult(Prepare(dir / "empty.avi", dir / "out.kibmat", 32), -2, "no frames decoded");
    ExpectNoValidFile(dir / "out.kibmat");
}

TEST(PrepareFrames, TruncatedClipFailsWithMinusTwoAfterWritingFrames) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 64, 48, 24,
                               seethru_test::GreenWithSquare(4, 4, 20));
    Bytes bytes = seethru_test::ReadBytes(dir / "clip.mp4");
    // Multiplying before dividing keeps the integer result near 70 percent; 7 / 10 on its own
    // would be 0. The result below is -2, so what remains is enough to open the clip and the loss
    // is noticed only while decoding.
    bytes.resize(bytes.size() * 7 / 10);
    seethru_test::WriteBytes(dir / "cut.mp4", bytes);
    ExpectResult(Prepare(dir / "cut.mp4", dir / "out.kibmat", 32), -2,
                 "decode failed before end of stream");
    ExpectNoValidFile(dir / "out.kibmat");
    // Frames were written before the failure: the file is longer than its header.
    EXPECT_GT(seethru_test::ReadBytes(dir / "out.kibmat").size(), 128u);
}

TEST(PrepareFrames, CorruptedHeaderFailsWithMinusOne) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 32, 32, 4, seethru_test::GreenWithSquare(4, 4, 8));
    Bytes bytes = seethru_test::ReadBytes(dir / "clip.mp4");
    // Overwrites the start of the container, so the file is refused on opening, in contrast to the
    // cut clip above. The second condition keeps the loop inside a file shorter than 64 bytes.
    for (std::size_t i = 0; i < 64 && i < bytes.size(); ++i) {
        bytes[i] = 0xEE;
    }
    seethru_test::WriteBytes(dir / "bad.mp4", bytes);
    ExpectResult(Prepare(dir / "bad.mp4", dir / "out.kibmat", 32), -1, "cannot open source video");
}

// --- Success -----------------------------------------------------------------------------

// The bytes the pipeline must store for one source pixel.
Bgra Matted(Bgra in) {
    // Alpha is taken from the original colour, and green is despilled before it is multiplied by
    // alpha; changing that order gives other bytes. The helper calls the functions of
    // matte/pixel.h, so it checks how the pipeline combines them, not the formulas themselves.
    const std::uint8_t a =
        seethru::matte::ChromaKeyAlpha(in.b, in.g, in.r, seethru::matte::kGreenKey);
    return Bgra{seethru::matte::Premultiply(in.b, a),
                seethru::matte::Premultiply(seethru::matte::DespillGreen(in.b, in.g, in.r), a),
                seethru::matte::Premultiply(in.r, a), a};
}

TEST(PrepareSuccess, StoresTheKeyedCroppedFramesWithTimesAndMetadata) {
    TempDir dir;
    // 32 x 32 on a green backdrop, an orange 8 x 8 square moving right; canvas = source.
    seethru_test::MakeRawClip(dir / "clip.avi", 32, 32, 3, seethru_test::GreenWithSquare(5, 7, 8));
    // An edge of 32 equals the size of the source, so no scaling blurs the comparison and each
    // source pixel lands on the canvas pixel of the same position.
    ExpectResult(Prepare(dir / "clip.avi", dir / "out.kibmat", 32), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->canvasWidth(), 32u);
    EXPECT_EQ(reader->ticksPerSecond(), 10000000u);
    EXPECT_EQ(reader->header().version, 1u);
    EXPECT_EQ(reader->metadata(), R"({"pipeline":"kibbo-green-matte-3","frames":3})");
    ASSERT_EQ(reader->frameCount(), 3u);
    const Bgra orange = Matted(Bgra{40, 120, 230, 255});
    // The square must be fully opaque; otherwise the regions checked below would not have to match
    // its edges.
    EXPECT_EQ(orange.a, 255);
    Bytes raw;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const seethru::pcmat::FrameIndex& e = reader->entries()[i];
        // Frame i of a clip with 24 frames per second starts at i / 24 s, expressed in ticks of 1
        // / 10000000 s.
        EXPECT_EQ(e.presentationTime, seethru::mfd::TicksOf(i, 1, 24));
        EXPECT_EQ(e.duration, 416667u);
        // The square moves one pixel to the right per frame, so the region starts at column 5, 6
        // and 7 while its row and size stay the same.
        EXPECT_EQ(e.regionX, 5 + i);
        EXPECT_EQ(e.regionY, 7);
        EXPECT_EQ(e.regionWidth, 8);
        EXPECT_EQ(e.regionHeight, 8);
        ASSERT_TRUE(reader->ReadFrame(i, raw));
        ASSERT_EQ(raw.size(), 8u * 8u * 4u);
        // Every pixel of the region is compared, which also shows that the crop contains no
        // backdrop.
        for (std::size_t p = 0; p < raw.size(); p += 4) {
            ASSERT_EQ((Bgra{raw[p], raw[p + 1], raw[p + 2], raw[p + 3]}), orange) << p;
        }
    }
}

TEST(PrepareSuccess, PureGreenFrameIsStoredAsTheOneByOneRegionOfZeros) {
    TempDir dir;
    // Keying makes the whole frame transparent, so no pixel is left to crop to. A region of one
    // pixel still gives the writer 4 bytes to store; it refuses a frame of 0 bytes.
    seethru_test::MakeRawClip(dir / "green.avi", 16, 16, 2, seethru_test::Solid({0, 255, 0, 255}));
    ExpectResult(Prepare(dir / "green.avi", dir / "out.kibmat", 16), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->frameCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const seethru::pcmat::FrameIndex& e = reader->entries()[i];
        EXPECT_EQ(e.regionX, 0);
        EXPECT_EQ(e.regionY, 0);
        EXPECT_EQ(e.regionWidth, 1);
        EXPECT_EQ(e.regionHeight, 1);
        EXPECT_EQ(e.rawSize, 4u);
        Bytes raw;
        ASSERT_TRUE(reader->ReadFrame(i, raw));
        EXPECT_EQ(raw, Bytes(4, 0));
    }
}

TEST(PrepareSuccess, ScalesBySamplingRowsAndColumnsOf1080To720) {
    TempDir dir;
    // Red pixels carrying their column (blue) and row (green): opaque whatever the values.
    const auto paint = [](int, int x, int y) {
        // The casts keep the low 8 bits, so column 300 is stored as 44. Red stays at 255, and
        // positions 256 apart look alike.
        return Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 255, 255};
    };
    seethru_test::MakeRawClip(dir / "big.avi", 1080, 1080, 1, paint);
    ExpectResult(Prepare(dir / "big.avi", dir / "out.kibmat", 720), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    const seethru::pcmat::FrameIndex& e = reader->entries()[0];
    ASSERT_EQ(e.regionWidth, 720);
    ASSERT_EQ(e.regionHeight, 720);
    Bytes raw;
    ASSERT_TRUE(reader->ReadFrame(0, raw));
    // Checks a grid of samples instead of all 518400 pixels. The steps 7 and 5 reach both even and
    // odd positions, so the rounding is covered as well.
    for (int j = 0; j < 720; j += 7) {
        for (int i = 0; i < 720; i += 5) {
            // The integer division rounds down: canvas column 5 takes source column 1080 * 5 / 720
            // = 7 and canvas row 7 takes row 10. Averaging neighbouring pixels would give other
            // values.
            const Bgra expected = Matted(paint(0, 1080 * i / 720, 1080 * j / 720));
            // The region covers the whole canvas, so its rows are 720 pixels long and the position
            // needs no region offset.
            const std::size_t at = static_cast<std::size_t>((j * 720 + i) * 4);
            ASSERT_EQ((Bgra{raw[at], raw[at + 1], raw[at + 2], raw[at + 3]}), expected)
                << "canvas " << i << ", " << j;
        }
    }
}

TEST(PrepareSuccess, NonSquareSourceIsStretchedToTheSquare) {
    TempDir dir;
    // The width is halved from 48 to 24 and the height doubled from 12 to 24. The region fills the
    // canvas, so no bars are added to keep the proportions.
    ExpectResult(Prepare("fake", dir / "out.kibmat", 24, Fake(48, 12, 1, false)), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->entries()[0].regionWidth, 24);
    EXPECT_EQ(reader->entries()[0].regionHeight, 24);
}

TEST(PrepareSuccess, SameInputGivesTheSameBytes) {
    TempDir dir;
    seethru_test::MakeH264Clip(dir / "clip.mp4", 64, 48, 6,
                               seethru_test::GreenWithSquare(10, 8, 20));
    // Both runs decode, key and compress the same H.264 clip. Anything that varies between runs,
    // such as a time of writing or uninitialised bytes, would make the files differ.
    ExpectResult(Prepare(dir / "clip.mp4", dir / "a.kibmat", 40), 0, "");
    ExpectResult(Prepare(dir / "clip.mp4", dir / "b.kibmat", 40), 0, "");
    EXPECT_EQ(seethru_test::ReadBytes(dir / "a.kibmat"), seethru_test::ReadBytes(dir / "b.kibmat"));
}

TEST(PrepareSuccess, ExistingDestinationIsReplaced) {
    TempDir dir;
    seethru_test::WriteBytes(dir / "out.kibmat", Bytes(100000, 1));
    ExpectResult(Prepare("fake", dir / "out.kibmat", 8, Fake(8, 8, 2, false)), 0, "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frameCount(), 2u);
    // The old file had 100000 bytes. A size below 1000 shows that it was truncated and not merely
    // overwritten at the start.
    EXPECT_LT(reader->fileSize(), 1000u);
}

// Fixes the exact text, since it becomes part of the stored file. Zero is formatted like any other
// count, although Prepare itself reports an error when there are no frames.
TEST(PrepareSuccess, MetadataText) {
    EXPECT_EQ(seethru::pet_matte::MetadataText(0),
              R"({"pipeline":"kibbo-green-matte-3","frames":0})");
    EXPECT_EQ(seethru::pet_matte::MetadataText(120),
              R"({"pipeline":"kibbo-green-matte-3","frames":120})");
}

}  // namespace
