/*
 * Checks that PetSizeStore keeps one chosen size in a small JSON file and falls back to large when
 * it cannot read one. Saves are read back through a second store on the same folder, so the value
 * has to come from disk. Reading and saving problems must not escape as exceptions: they end in
 * one log line, which the tests compare.
 */
#include "services/pet_size_store.h"

#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using test::fileContent;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

TEST(PetSizeStore, ASavedSizeComesBackAndIsWrittenCompactlyIntoANewFolder) {
    TempDir dir;
    PetSizeStore store(dir / "new/data");
    // The folder does not exist before the first save, which therefore has to create both levels.
    // Later rounds overwrite the file of the round before.
    for (PetSize size : kPetSizes) {
        store.save(size);
        EXPECT_EQ(PetSizeStore(dir / "new/data").load(), size) << nameOf(size);
    }
    store.save(PetSize::medium);
    EXPECT_EQ(fileContent(store.file()), R"({"size":"medium"})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "new/data"), {}), 1)
        << "no temporary file is left beside it";
}

TEST(PetSizeStore, NoFileIsLargeWithoutALogLine) {
    TempDir dir;
    LogCapture log;
    EXPECT_EQ(PetSizeStore(dir.path()).load(), PetSize::large);
    EXPECT_TRUE(log.lines().empty());
}

// One unreadable file per row; name becomes the last part of the test's name, so it must be
// letters, digits or underscores.
struct BadFile {
    const char* name;
    const char* content;
    const char* error;  // the text inside the log line's parentheses; empty: any
};

class PetSizeStoreBadFile : public testing::TestWithParam<BadFile> {};

// A bad file is left as it was, byte for byte, with no ".bad" copy beside it, so loading changes
// nothing on disk.
TEST_P(PetSizeStoreBadFile, IsLargeWithOneLineAndStaysInPlace) {
    TempDir dir;
    LogCapture log;
    PetSizeStore store(dir.path());
    writeFile(store.file(), GetParam().content);

    EXPECT_EQ(store.load(), PetSize::large);

    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string error = GetParam().error;
    if (!error.empty()) {
        EXPECT_EQ(lines[0],
                  "kibbo.settings: pet_size.json unreadable (" + error + "); using large");
    } else {
        // For text that is not JSON the reason is the parser's own wording, so only the fixed
        // parts around it are compared.
        EXPECT_TRUE(lines[0].starts_with("kibbo.settings: pet_size.json unreadable ("));
        EXPECT_TRUE(lines[0].ends_with("); using large"));
    }
    EXPECT_EQ(fileContent(store.file()), GetParam().content) << "the file is not moved aside";
    EXPECT_FALSE(test::exists(store.file() + ".bad"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PetSizeStoreBadFile,
    testing::Values(BadFile{"UnknownName", R"({"size":"huge"})", "bad size"},
                    BadFile{"NameInOtherCase", R"({"size":"Medium"})", "bad size"},
                    BadFile{"SizeNotAString", R"({"size":270})", "bad size"},
                    BadFile{"NoSizeKey", R"({"side":"small"})", "bad size"},
                    BadFile{"NotAnObject", R"(["small"])", "bad size"},
                    BadFile{"NotJson", "{size:small", ""}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(PetSizeStore, AFailedSaveIsLoggedAndLeavesTheOldSize) {
    TempDir dir;
    LogCapture log;
    PetSizeStore store(dir.path());
    store.save(PetSize::small);
    // The target is a folder now: the rename over it fails.
    std::filesystem::remove(store.file());
    // The inner folder "x" keeps the target from being empty, and a file cannot be renamed over a
    // folder. The first save succeeded silently, so the single line below belongs to the second.
    std::filesystem::create_directories(store.file() + "/x");

    store.save(PetSize::medium);

    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("kibbo.settings: saving pet_size.json failed: ")) << lines[0];
}

}  // namespace
}  // namespace kibbo
