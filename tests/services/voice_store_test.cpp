/*
 * Checks how VoiceStore loads voice.json, writes it back and reports trouble with it. The
 * constructor does the loading, so a test that needs an existing file writes it before it builds
 * the store. Two kinds of trouble are kept apart: bad content is overwritten by the next save,
 * while a file that could not be read is first moved aside.
 */
#include "services/voice_store.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

using test::fileContent;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

class VoiceStoreTest : public ::testing::Test {
  protected:
    // The body runs after the members are initialised, so _data is already set.
    VoiceStoreTest() { std::filesystem::create_directories(_data); }

    std::string file() const { return _data + "/voice.json"; }

    TempDir _dir;
    // Derived from _dir and therefore declared after it, since members are initialised in this
    // order.
    std::string _data = _dir / "data";
    LogCapture _log;
};

TEST_F(VoiceStoreTest, WithoutAFileNothingIsChosenAndNothingLogged) {
    VoiceStore store(_data);
    EXPECT_EQ(store.choice("a"), std::nullopt);
    EXPECT_TRUE(store.all().empty());
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(VoiceStoreTest, ChoicesKeepTheOrderTheyWereFirstMadeAndAreWrittenCompactly) {
    // The folder does not exist yet; the first save has to create it.
    VoiceStore store(_dir / "new-folder");
    store.choose("zeta", "soft");
    store.choose("alpha", "off");
    store.choose("zeta", "deep");  // changes its entry, keeps its place
    EXPECT_EQ(fileContent(store.file()), R"({"zeta":"deep","alpha":"off"})");
    EXPECT_EQ(store.all(), (VoiceChoices{{"zeta", "deep"}, {"alpha", "off"}}));
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(test::exists(store.file() + ".tmp"));

    VoiceStore reloaded(_dir / "new-folder");
    EXPECT_EQ(reloaded.all(), store.all());
    EXPECT_EQ(reloaded.choice("alpha"), "off");
}

TEST_F(VoiceStoreTest, EntriesThatAreNotStringsAreDropped) {
    // Number, null and object are dropped without a log line; the string entries around them
    // survive in their order.
    writeFile(file(), R"({"a":"soft","b":3,"c":null,"d":{"x":1},"e":"off"})");
    VoiceStore store(_data);
    EXPECT_EQ(store.all(), (VoiceChoices{{"a", "soft"}, {"e", "off"}}));
    EXPECT_TRUE(_log.lines().empty());
}

struct Unreadable {
    std::string name;
    std::string content;
    std::string error;  // the start of the logged reason
};

// Each case gets the fixture's fresh folder and log along with its parameter.
class VoiceStoreUnreadable : public VoiceStoreTest,
                             public ::testing::WithParamInterface<Unreadable> {};

TEST_P(VoiceStoreUnreadable, StartsOverOnceAndTheNextSaveReplacesTheFile) {
    writeFile(file(), GetParam().content);
    VoiceStore store(_data);
    EXPECT_TRUE(store.all().empty());
    const Lines lines = _log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Only the start of the reason is compared, because a parse error goes on with details after
    // it.
    EXPECT_TRUE(lines[0].starts_with("kibbo.voice: voice.json unreadable (" + GetParam().error))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); starting over")) << lines[0];
    EXPECT_EQ(fileContent(file()), GetParam().content) << "left in place";

    store.choose("a", "soft");
    EXPECT_EQ(fileContent(file()), R"({"a":"soft"})");
}

// The first two are valid JSON but not an object; the third breaks off and fails in the parser.
INSTANTIATE_TEST_SUITE_P(Files, VoiceStoreUnreadable,
                         ::testing::Values(Unreadable{"list", R"(["a","soft"])", "not an object"},
                                           Unreadable{"text", R"("soft")", "not an object"},
                                           Unreadable{"broken", R"({"a":)", "parse error"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(VoiceStoreTest, AFolderInPlaceOfTheFileIsUnreadable) {
    // A folder of that name can be neither read as a file nor replaced by one, so loading logs and
    // saving throws.
    std::filesystem::create_directories(file());
    VoiceStore store(_data);
    EXPECT_EQ(_log.linesOf("kibbo.voice").size(), 1u);
    EXPECT_THROW(store.choose("a", "soft"), std::system_error);
    // The choice is taken into memory although the save threw.
    EXPECT_EQ(store.choice("a"), "soft") << "the choice holds in memory";
}

// A read error of the moment is no bad content: the choices stay on disk, kept aside
// before the first save.
TEST_F(VoiceStoreTest, AFileThatCouldNotBeReadIsKeptAsideNotReplaced) {
    writeFile(file(), R"({"a":"soft"})");
    std::optional<VoiceStore> store;
    {
        // The faults end with this block, so the checks and the save below use the real file
        // calls.
        test::FileFaults faults;
        // Calls are numbered from zero: open is 0, fstat 1 and read 2, so the file opens normally
        // and only reading it fails.
        faults.arm(2, EIO);  // open, stat, read
        store.emplace(_data);
    }
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(fileContent(file()), R"({"a":"soft"})");
    // The first save moves the unread file to voice.json.unread, then writes a new file holding
    // only this store's choice.
    store->choose("b", "deep");
    EXPECT_EQ(fileContent(file() + ".unread"), R"({"a":"soft"})");
    EXPECT_EQ(fileContent(file()), R"({"b":"deep"})");
    // The first line comes from loading, the second from the save.
    EXPECT_EQ(_log.lines(), (Lines{"kibbo.voice: voice.json unreadable (read " + file() +
                                       ": Input/output error); left in place",
                                   "kibbo.voice: voice.json was not read; kept as "
                                   "voice.json.unread"}));
}

TEST_F(VoiceStoreTest, ReplaceAllTakesTheGivenOrderAndSaves) {
    VoiceStore store(_data);
    store.choose("old", "soft");
    // The old entry goes, and b stays ahead of a: the given order is kept, not sorted.
    store.replaceAll({{"b", "deep"}, {"a", "off"}});
    EXPECT_EQ(store.choice("old"), std::nullopt);
    EXPECT_EQ(fileContent(file()), R"({"b":"deep","a":"off"})");
}

}  // namespace
}  // namespace kibbo
