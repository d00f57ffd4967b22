// The C interface of the seethru shared library (pet_matte.h).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pcmat/reader.h"
#include "seethru/pet_matte.h"
#include "support/seethru_test_support.h"

// Gives PET_MATTE_OK when, seen from C, the error text is not null and the library's version
// equals the header's macro.
extern "C" int seethru_c_header_check(void);  // c_header_check.c, compiled as C

namespace {

using seethru_test::TempDir;

TEST(PetMatteC, HeaderCompilesAsC) {
    EXPECT_EQ(seethru_c_header_check(), 0);
}

// The function reports the version built into the library and the macro the one callers compile
// against; a change to either alone fails here.
TEST(PetMatteC, AbiVersionIsOne) {
    EXPECT_EQ(pet_matte_abi_version(), 1);
    EXPECT_EQ(PET_MATTE_ABI_VERSION, 1);
}

// The check runs in a child process and its result comes back as the exit code. GoogleTest runs
// suites whose names end in DeathTest before the others, so no earlier prepare in this process has
// left a text for a forked child to inherit.
TEST(PetMatteCDeathTest, LastErrorIsEmptyAtStart) {
    // A fresh process: nothing has set the text yet.
    EXPECT_EXIT(
        std::exit(pet_matte_last_error() != nullptr && pet_matte_last_error()[0] == '\0' ? 0 : 1),
        ::testing::ExitedWithCode(0), "");
}

// 4097 is one past the largest edge allowed. The source does not exist either, yet the result is
// -2 and not -1, so the range is checked before the source is opened.
TEST(PetMatteC, EdgeOutOfRange) {
    TempDir dir;
    EXPECT_EQ(pet_matte_prepare("/nonexistent/source.mp4", (dir / "out.kibmat").c_str(), 4097), -2);
    EXPECT_STREQ(pet_matte_last_error(), "targetEdge out of range [0, 4096]");
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
}

TEST(PetMatteC, SourceFailures) {
    TempDir dir;
    EXPECT_EQ(pet_matte_prepare((dir / "missing.mp4").c_str(), (dir / "out.kibmat").c_str(), 0),
              -1);
    EXPECT_STREQ(pet_matte_last_error(), "cannot open source video");
    // A directory and a null pointer are reported just like a missing file, and none of the three
    // calls may create the output.
    EXPECT_EQ(pet_matte_prepare(dir.path().c_str(), (dir / "out.kibmat").c_str(), 0), -1);
    EXPECT_STREQ(pet_matte_last_error(), "cannot open source video");
    EXPECT_EQ(pet_matte_prepare(nullptr, (dir / "out.kibmat").c_str(), 0), -1);
    EXPECT_STREQ(pet_matte_last_error(), "cannot open source video");
    EXPECT_FALSE(seethru_test::Exists(dir / "out.kibmat"));
}

TEST(PetMatteC, DestinationFailures) {
    TempDir dir;
    // The clip is a good one, so the destination alone can cause the failures: first a folder that
    // does not exist, then a null path.
    seethru_test::MakeRawClip(dir / "clip.avi", 8, 8, 1, seethru_test::Solid({0, 0, 255, 255}));
    EXPECT_EQ(pet_matte_prepare((dir / "clip.avi").c_str(), (dir / "no/out.kibmat").c_str(), 8),
              -3);
    EXPECT_STREQ(pet_matte_last_error(), "cannot open destination");
    EXPECT_EQ(pet_matte_prepare((dir / "clip.avi").c_str(), nullptr, 8), -3);
    EXPECT_STREQ(pet_matte_last_error(), "cannot open destination");
}

TEST(PetMatteC, NoFramesAndDecodeFailure) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "empty.avi", 8, 8, 0, seethru_test::Solid({}));
    // An AVI without frames still opens, which is why this is -2 and not the -1 of a source that
    // cannot be opened.
    EXPECT_EQ(pet_matte_prepare((dir / "empty.avi").c_str(), (dir / "out.kibmat").c_str(), 8), -2);
    EXPECT_STREQ(pet_matte_last_error(), "no frames decoded");

    seethru_test::MakeH264Clip(dir / "clip.mp4", 32, 32, 24,
                               seethru_test::GreenWithSquare(2, 2, 9));
    auto bytes = seethru_test::ReadBytes(dir / "clip.mp4");
    // Keeps the first two thirds of the file. It must still open, so that the failure comes in the
    // middle of decoding and is told apart from a normal end of stream.
    bytes.resize(bytes.size() * 2 / 3);
    seethru_test::WriteBytes(dir / "cut.mp4", bytes);
    EXPECT_EQ(pet_matte_prepare((dir / "cut.mp4").c_str(), (dir / "out.kibmat").c_str(), 16), -2);
    EXPECT_STREQ(pet_matte_last_error(), "decode failed before end of stream");
    // Asks whether the output opens as a matte cache, not whether a file exists: what matters is
    // that a partial result is never taken for a complete one.
    EXPECT_FALSE(seethru::pcmat::Reader::Open(dir / "out.kibmat"));
}

TEST(PetMatteC, SuccessClearsTheLastError) {
    TempDir dir;
    seethru_test::MakeRawClip(dir / "clip.avi", 16, 16, 2, seethru_test::GreenWithSquare(3, 3, 5));
    // Leaves an error text behind on purpose; without it, the empty text after the successful call
    // would prove nothing.
    ASSERT_EQ(pet_matte_prepare("", (dir / "out.kibmat").c_str(), 0), -1);
    ASSERT_STRNE(pet_matte_last_error(), "");
    EXPECT_EQ(pet_matte_prepare((dir / "clip.avi").c_str(), (dir / "out.kibmat").c_str(), 16), 0);
    EXPECT_STREQ(pet_matte_last_error(), "");
    const auto reader = seethru::pcmat::Reader::Open(dir / "out.kibmat");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frameCount(), 2u);
    // The edge of 16 equals the source's size, so the canvas stays 16 wide.
    EXPECT_EQ(reader->canvasWidth(), 16u);
}

TEST(PetMatteC, LastErrorTextStaysValidUntilTheNextPrepare) {
    const char* text = nullptr;
    // Both paths are empty as well, but the edge of 5000 is what gets reported.
    ASSERT_EQ(pet_matte_prepare("", "", 5000), -2);
    text = pet_matte_last_error();
    EXPECT_EQ(pet_matte_abi_version(), 1);
    EXPECT_STREQ(text, "targetEdge out of range [0, 4096]");
    // Compares the pointers, not the characters: reading the error again must not move the text a
    // caller still holds.
    EXPECT_EQ(text, pet_matte_last_error());
}

// The shared library exports the C functions and keeps its C++ inside.
TEST(PetMatteC, SharedLibraryExportsOnlyTheCInterface) {
    const std::string path = seethru_test::BuiltPath("SEETHRU_LIBRARY", SEETHRU_TEST_LIBRARY);
    // RTLD_NOW resolves the library's functions at load time, so an unresolved one fails here with
    // a dlerror text and not at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "pet_matte_abi_version"), nullptr);
    EXPECT_NE(dlsym(library, "pet_matte_last_error"), nullptr);
    EXPECT_NE(dlsym(library, "pet_matte_prepare"), nullptr);
    // seethru::pcmat::Reader::Open, seethru::pet_matte::Prepare's helper MetadataText,
    // seethru::matte::ApplyMatte.
    EXPECT_EQ(dlsym(library,
                    "_ZN5pcmat6Reader4OpenERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
    EXPECT_EQ(dlsym(library, "_ZN9pet_matte12MetadataTextB5cxx11Ej"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN5matte10ApplyMatteERKNS_9BgraImageERKNS_9KeyParamsE"), nullptr);
    using Version = int (*)();
    const auto version = reinterpret_cast<Version>(dlsym(library, "pet_matte_abi_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 1);
    // The version pointer leads into the library, so it must be called before this and not
    // afterwards.
    dlclose(library);
}

}  // namespace
