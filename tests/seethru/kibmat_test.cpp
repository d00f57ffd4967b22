// The kibmat tool, run as a program.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "pcmat/reader.h"
#include "support/seethru_test_support.h"

namespace {

using seethru_test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Runs the built tool through the shell and judges it from outside, by exit status, captured
// output and the files it leaves. A test makes a TempDir, puts a raw clip or hand-made bytes in
// it, passes a command line to Kibmat and checks the ToolRun that comes back. Where info or frame
// needs a valid input, prepare runs first and its status is asserted, so a failed setup stops the
// test before the command under test. Results are also checked without the tool, by opening its
// output with the pcmat Reader or decoding its picture with FFmpeg.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Makes one shell word. Single quotes keep every character literal except a single quote, which is
// written by closing the word, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Text(const std::string& path) {
    const Bytes bytes = seethru_test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The arguments go into the command as they are, so the caller must Quote each path. Each run in
// the same directory overwrites the captured stdout and stderr, so both are read into the result
// before returning.
ToolRun Kibmat(const TempDir& dir, const std::string& arguments) {
    const std::string tool = seethru_test::BuiltPath("KIBMAT", SEETHRU_TEST_KIBMAT);
    ToolRun run;
    const std::string command = Quote(tool) + " " + arguments + " >" + Quote(dir / "stdout") +
                                " 2>" + Quote(dir / "stderr");
    // std::system returns a wait status, not the exit code; on Linux, exit code 2 arrives as 512.
    // An end other than a normal exit gives -1, which cannot be mistaken for an exit code because
    // those are 0 to 255.
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Text(dir / "stdout");
    run.err = Text(dir / "stderr");
    return run;
}

TEST(Kibmat, PrepareSucceedsWithStatusZero) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 24, 24, 3, seethru_test::GreenWithSquare(4, 5, 6));
    const ToolRun run = Kibmat(
        dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat") + " --edge 24");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("3 frames on a 24 x 24 canvas"), std::string::npos) << run.out;
    EXPECT_TRUE(seethru::pcmat::Reader::Open(dir / "out.kibmat"));
}

TEST(Kibmat, PrepareWithoutEdgeUsesTheDefaultCanvas) {
    TempDir dir;
    // The clip is 8 x 8, so a canvas 720 wide can only come from the default and not from the
    // source's size.
    seethru_test::MakeRawClip(dir / "clip.avi", 8, 8, 1, seethru_test::Solid({0, 0, 255, 255}));
    const ToolRun run =
        Kibmat(dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat"));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->canvasWidth(), 720u);
}

TEST(Kibmat, PrepareFailurePrintsCodeAndTextAndExitsOne) {
    TempDir dir;
    ToolRun run =
        Kibmat(dir, "prepare " + Quote(dir / "missing.mp4") + " " + Quote(dir / "out.kibmat"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("-1 cannot open source video"), std::string::npos) << run.err;

    // The source is still missing, yet the edge error is the one reported, so the range check
    // comes before the attempt to open the video. 4097 is the first value past the limit.
    run = Kibmat(dir, "prepare " + Quote(dir / "missing.mp4") + " " + Quote(dir / "out.kibmat") +
                          " --edge 4097");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("-2 targetEdge out of range [0, 4096]"), std::string::npos) << run.err;
}

TEST(Kibmat, UsageErrorsExitTwo) {
    TempDir dir;
    // None of the named files exist, yet the status is 2 and not 1: the command line is judged
    // before any file is. 99999999999 does not fit in 32 bits and counts as a malformed number,
    // while 4097 in the test above parses and fails later with status 1.
    EXPECT_EQ(Kibmat(dir, "").status, 2);
    EXPECT_EQ(Kibmat(dir, "prepare onlyone").status, 2);
    EXPECT_EQ(Kibmat(dir, "prepare a b --edge twelve").status, 2);
    EXPECT_EQ(Kibmat(dir, "prepare a b --edge 99999999999").status, 2);
    EXPECT_EQ(Kibmat(dir, "frame a x out.png").status, 2);
    EXPECT_EQ(Kibmat(dir, "dance").status, 2);
}

TEST(Kibmat, InfoPrintsHeaderFramesAndMetadata) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 24, 24, 2, seethru_test::GreenWithSquare(4, 5, 6));
    ASSERT_EQ(Kibmat(dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat") +
                              " --edge 24")
                  .status,
              0);
    const ToolRun run = Kibmat(dir, "info " + Quote(dir / "out.kibmat"));
    EXPECT_EQ(run.status, 0) << run.err;
    // Each text may stand anywhere in the output; order is not checked. 416667 is a 24th of a
    // second in ticks, 10000000 / 24 rounded. The square moves one column per frame, so its region
    // goes from 4 5 6 6 to 5 5 6 6.
    for (const char* expected :
         {"version: 1", "header size: 128", "canvas: 24 x 24", "ticks per second: 10000000",
          "frame count: 2", "index: offset", "metadata: offset",
          R"(metadata text: {"pipeline":"kibbo-green-matte-3","frames":2})", "416667", "4 5 6 6",
          "5 5 6 6", " ok"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

TEST(Kibmat, InfoRefusesWhatTheReaderRefuses) {
    TempDir dir;
    // 300 bytes are more than the 128 of a header, so the file is not refused merely for being too
    // short to hold one.
    seethru_test::WriteBytes(dir / "bad.kibmat", Bytes(300, 0));
    ToolRun run = Kibmat(dir, "info " + Quote(dir / "bad.kibmat"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a complete matte cache file"), std::string::npos) << run.err;
    run = Kibmat(dir, "info " + Quote(dir / "missing.kibmat"));
    EXPECT_EQ(run.status, 1);
}

TEST(Kibmat, InfoExitsOneWhenAFrameCannotBeRead) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 16, 16, 2, seethru_test::GreenWithSquare(4, 5, 6));
    ASSERT_EQ(Kibmat(dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat") +
                              " --edge 16")
                  .status,
              0);
    Bytes bytes = seethru_test::ReadBytes(dir / "out.kibmat");
    // The intact bytes are opened first, only to learn where the index starts; the damage is done
    // to the copy afterwards.
    const auto reader = seethru::pcmat::Reader::FromBytes(bytes);
    ASSERT_TRUE(reader);
    // Frame 1's raw size beyond the canvas.
    const std::size_t rawField = reader->header().indexOffset + 48 + 28;
    // In a little-endian number the third byte counts units of 65536, so 0x7F makes the size at
    // least 8323072, against the 16 * 16 * 4 = 1024 bytes of the whole canvas.
    bytes[rawField + 2] = 0x7F;
    seethru_test::WriteBytes(dir / "damaged.kibmat", bytes);
    const ToolRun run = Kibmat(dir, "info " + Quote(dir / "damaged.kibmat"));
    // The damaged file still opens and its frames are listed, with the bad one marked on stdout;
    // only the exit status tells a script that something failed.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("UNREADABLE"), std::string::npos) << run.out;
}

// Decodes a PNG file with FFmpeg's decoder into RGBA.
struct Png {
    int width = 0, height = 0;
    Bytes rgba;
};

// Any failure, or a picture that is not RGBA, gives a Png of width 0. Callers must therefore
// assert the size before they index the pixels.
Png DecodePng(const Bytes& file) {
    Png png;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0 &&
        av_new_packet(packet, static_cast<int>(file.size())) == 0) {
        // The decoder may read a little past the end of its input. av_new_packet allocates that
        // padding, which the file's own vector lacks, hence the copy.
        std::copy(file.begin(), file.end(), packet->data);
        if (avcodec_send_packet(context, packet) == 0 &&
            avcodec_receive_frame(context, frame) == 0 && frame->format == AV_PIX_FMT_RGBA) {
            png.width = frame->width;
            png.height = frame->height;
            for (int y = 0; y < frame->height; ++y) {
                // FFmpeg may align rows, so linesize can exceed width * 4; copying row by row
                // drops the gap.
                const std::uint8_t* row =
                    frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                png.rgba.insert(png.rgba.end(), row, row + frame->width * 4);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return png;
}

TEST(Kibmat, FrameWritesTheCanvasAsAPngWithAlpha) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 20, 20, 2, seethru_test::GreenWithSquare(4, 5, 6));
    ASSERT_EQ(Kibmat(dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat") +
                              " --edge 20")
                  .status,
              0);
    const ToolRun run =
        Kibmat(dir, "frame " + Quote(dir / "out.kibmat") + " 1 " + Quote(dir / "f.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = DecodePng(seethru_test::ReadBytes(dir / "f.png"));
    ASSERT_EQ(png.width, 20);
    ASSERT_EQ(png.height, 20);
    const auto at = [&](int x, int y) {
        return &png.rgba[static_cast<std::size_t>((y * 20 + x) * 4)];
    };
    // Frame 1's square starts at column 5; the backdrop is transparent.
    EXPECT_EQ(at(0, 0)[3], 0);
    // Column 4 belonged to the square in frame 0, so a transparent pixel here shows that nothing
    // of that frame was left behind.
    EXPECT_EQ(at(4, 6)[3], 0);
    const std::uint8_t* square = at(5, 6);
    // Red and blue differ, so a swap of the channel order would show. At alpha 255 premultiplied
    // and plain colour are the same.
    EXPECT_EQ(square[0], 230);  // red
    EXPECT_EQ(square[1], 120);  // green
    EXPECT_EQ(square[2], 40);   // blue
    EXPECT_EQ(square[3], 255);
}

TEST(Kibmat, FrameFailsForAMissingIndexOrFile) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 8, 8, 1, seethru_test::Solid({0, 0, 255, 255}));
    ASSERT_EQ(Kibmat(dir, "prepare " + Quote(dir / "clip.avi") + " " + Quote(dir / "out.kibmat") +
                              " --edge 8")
                  .status,
              0);
    // The clip has one frame, so index 1 is the first one past the end.
    EXPECT_EQ(
        Kibmat(dir, "frame " + Quote(dir / "out.kibmat") + " 1 " + Quote(dir / "f.png")).status, 1);
    EXPECT_EQ(
        Kibmat(dir, "frame " + Quote(dir / "none.kibmat") + " 0 " + Quote(dir / "f.png")).status,
        1);
    // Both failing runs named the same target, so this one check covers both.
    EXPECT_FALSE(seethru_test::Exists(dir / "f.png"));
}

}  // namespace
