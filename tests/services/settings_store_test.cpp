/*
 * Drives a SettingsStore against a real temporary folder and checks the state that load returns,
 * the files left on disk and the lines logged. Content that does not read is moved to
 * settings.json.bad and loads as the empty state, while a read that fails with an I/O error leaves
 * the file where it is and makes the next save keep it as settings.json.unread. The tests plant a
 * file by hand or save one first, then load it, so the order of load and save calls is part of
 * what they check.
 */
#include "services/settings_store.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using test::fileContent;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

class SettingsStoreTest : public testing::Test {
  protected:
    // Members are initialised before this body runs, so _data is ready. The folder is made up
    // front because some tests plant files before any save.
    SettingsStoreTest() { fs::create_directories(_data); }

    Lines logged() const { return _log.linesOf("kibbo.settings"); }

    // The order of these members matters: the paths and the store are built from the ones above
    // them, so moving _data below _store would hand the store a string not yet constructed.
    TempDir _temp;
    std::string _data = _temp / "data";
    SettingsStore _store{_data};
    std::string _file = _data + "/settings.json";
    LogCapture _log;
};

TEST_F(SettingsStoreTest, FileLivesInTheDataFolder) {
    EXPECT_EQ(_store.file(), _file);
}

TEST_F(SettingsStoreTest, NoFileIsTheEmptyStateSilently) {
    EXPECT_EQ(_store.load(), LibraryState());
    EXPECT_EQ(logged(), Lines{});
    EXPECT_FALSE(test::exists(_file + ".bad"));
}

TEST_F(SettingsStoreTest, SaveWritesCompactKeysInOrderWithoutThePreparingPet) {
    // The third argument, "c", does not appear in the JSON, so the state loaded back equals one
    // built without it.
    _store.save(LibraryState("a", {"a", "b"}, "c"));
    EXPECT_EQ(fileContent(_file), R"({"schema":1,"currentPetId":"a","adoptedPetIds":["a","b"]})");
    EXPECT_FALSE(test::exists(_file + ".tmp"));
    EXPECT_EQ(_store.load(), LibraryState("a", {"a", "b"}));
}

TEST_F(SettingsStoreTest, SaveWritesNullForNoCompanion) {
    _store.save(LibraryState());
    EXPECT_EQ(fileContent(_file), R"({"schema":1,"currentPetId":null,"adoptedPetIds":[]})");
    EXPECT_EQ(_store.load(), LibraryState());
}

TEST_F(SettingsStoreTest, SaveCreatesTheDataFolder) {
    SettingsStore store(_temp / "new/deeper/data");
    store.save(LibraryState("a", {"a"}));
    EXPECT_EQ(store.load(), LibraryState("a", {"a"}));
}

TEST_F(SettingsStoreTest, FailedSaveLeavesTheOldFile) {
    _store.save(LibraryState("a", {"a"}));
    {
        test::FileFaults faults;
        // Calls count from 0: the open is 0 and the write is 1, so the save fails with a full disk
        // after its file is opened.
        faults.arm(1, ENOSPC);  // the write of the text
        EXPECT_THROW(_store.save(LibraryState("b", {"b"})), std::system_error);
    }
    EXPECT_EQ(_store.load(), LibraryState("a", {"a"}));
}

// Something that is no file at the name is bad content, quarantined, and never waited on.
TEST_F(SettingsStoreTest, AFifoNamedSettingsIsQuarantinedWithoutWaiting) {
    fs::create_directories(_data);
    ASSERT_EQ(::mkfifo(_file.c_str(), 0600), 0);
    // Opening a FIFO to read normally blocks until a writer opens it, and there is none here, so a
    // plain open would hang the test.
    EXPECT_EQ(_store.load(), LibraryState());
    EXPECT_EQ(logged(), Lines{"kibbo.settings: settings.json unreadable (" + _file +
                              " is not a regular file); quarantined as .bad"});
    EXPECT_TRUE(fs::is_fifo(_file + ".bad"));
}

// A read that fails for the moment never costs the adopted list: the file stays, the
// state is empty for this run, and the next save keeps the file aside before writing.
TEST_F(SettingsStoreTest, AReadErrorOfTheMomentLeavesTheFileAndTheSaveKeepsItAside) {
    _store.save(LibraryState("a", {"a", "b"}));
    const std::optional<std::string> adopted = fileContent(_file);
    {
        test::FileFaults faults;
        faults.arm(2, EIO);  // open, stat, read
        EXPECT_EQ(_store.load(), LibraryState());
    }
    EXPECT_EQ(fileContent(_file), adopted);
    EXPECT_FALSE(test::exists(_file + ".bad"));
    // The failed load still has an effect here: the old bytes move to .unread before the new state
    // takes the name, so neither list is lost.
    _store.save(LibraryState("c", {"c"}));
    EXPECT_EQ(fileContent(_file + ".unread"), adopted);
    EXPECT_EQ(_store.load(), LibraryState("c", {"c"}));
    EXPECT_EQ(logged(), (Lines{"kibbo.settings: settings.json unreadable (read " + _file +
                                   ": Input/output error); left in place",
                               "kibbo.settings: settings.json was not read; kept as "
                               "settings.json.unread"}));
}

TEST_F(SettingsStoreTest, CompanionMissingFromTheAdoptedListIsAppended) {
    // The current pet b is not in the adopted list, so load turns ["a"] into ["a","b"] and keeps
    // the order already in the file.
    writeFile(_file, R"({"schema":1,"currentPetId":"b","adoptedPetIds":["a"]})");
    EXPECT_EQ(_store.load(), LibraryState("b", {"a", "b"}));
}

TEST_F(SettingsStoreTest, AbsentCompanionAndSchemaWrittenAsARealAreAccepted) {
    writeFile(_file, R"({"schema":1.0,"adoptedPetIds":["a"],"extra":true})");
    EXPECT_EQ(_store.load(), LibraryState(std::nullopt, {"a"}));
    EXPECT_EQ(logged(), Lines{});
}

struct Unreadable {
    const char* name;
    std::string content;
    std::string error;  // the text in parentheses; a prefix for the JSON parser's own
};

class SettingsUnreadable : public SettingsStoreTest,
                           public testing::WithParamInterface<Unreadable> {};

TEST_P(SettingsUnreadable, IsQuarantinedAndLoadsEmpty) {
    writeFile(_file, GetParam().content);
    writeFile(_data + "/voice.json", "{}");
    EXPECT_EQ(_store.load(), LibraryState());
    Lines lines = logged();
    ASSERT_EQ(lines.size(), 1U);
    // Rows that end in ")" pin the whole reason; the JSON parser words its own errors, so those
    // rows give just the start.
    EXPECT_TRUE(
        lines[0].starts_with("kibbo.settings: settings.json unreadable (" + GetParam().error))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("); quarantined as .bad")) << lines[0];
    EXPECT_FALSE(test::exists(_file));
    EXPECT_EQ(fileContent(_file + ".bad"), GetParam().content);
    EXPECT_EQ(fileContent(_data + "/voice.json"), "{}");
}

// The last row is an ordinary literal because a raw string would keep \xff as four characters
// instead of one byte that is not valid UTF-8.
const Unreadable kUnreadable[] = {
    {"SchemaTwo", R"({"schema":2,"currentPetId":null,"adoptedPetIds":[]})", "bad schema)"},
    {"SchemaAbsent", R"({"currentPetId":null,"adoptedPetIds":[]})", "bad schema)"},
    {"SchemaAsString", R"({"schema":"1","adoptedPetIds":[]})", "bad schema)"},
    {"NotAnObject", R"([1])", "bad schema)"},
    {"CurrentNumber", R"({"schema":1,"currentPetId":3,"adoptedPetIds":[]})", "bad currentPetId)"},
    {"AdoptedAbsent", R"({"schema":1,"currentPetId":"a"})", "bad adoptedPetIds)"},
    {"AdoptedNull", R"({"schema":1,"adoptedPetIds":null})", "bad adoptedPetIds)"},
    {"AdoptedNullElement", R"({"schema":1,"adoptedPetIds":["a",null]})", "bad adoptedPetIds)"},
    {"NotJson", R"({"schema":1,)", "parse error"},
    {"Empty", "", "parse error"},
    {"InvalidUtf8", "{\"schema\":1,\"adoptedPetIds\":[\"\xff\"]}", "parse error"},
};

INSTANTIATE_TEST_SUITE_P(Rules, SettingsUnreadable, testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, QuarantineReplacesAnOlderBadFile) {
    writeFile(_file + ".bad", "older");
    writeFile(_file, R"({"schema":2})");
    EXPECT_EQ(_store.load(), LibraryState());
    EXPECT_EQ(fileContent(_file + ".bad"), R"({"schema":2})");
}

TEST_F(SettingsStoreTest, FailedQuarantineIsLoggedAndStillLoadsEmpty) {
    // A folder with something in it holds the .bad name, so a file cannot be renamed onto it and
    // the quarantine fails.
    fs::create_directories(_file + ".bad/keep");
    writeFile(_file, R"({"schema":2})");
    EXPECT_EQ(_store.load(), LibraryState());
    Lines lines = logged();
    ASSERT_EQ(lines.size(), 2U);
    // This line reads the same whether or not the move works; the line after it tells of the
    // failure, and the bad content stays under its own name.
    EXPECT_EQ(lines[0],
              "kibbo.settings: settings.json unreadable (bad schema); quarantined as .bad");
    EXPECT_TRUE(lines[1].starts_with("kibbo.settings: quarantine failed (")) << lines[1];
    EXPECT_EQ(fileContent(_file), R"({"schema":2})");
}

TEST_F(SettingsStoreTest, NextSaveAfterQuarantineWritesAFreshFile) {
    writeFile(_file, "garbage");
    EXPECT_EQ(_store.load(), LibraryState());
    _store.save(LibraryState("a", {"a"}));
    EXPECT_EQ(_store.load(), LibraryState("a", {"a"}));
    EXPECT_EQ(fileContent(_file + ".bad"), "garbage");
}

}  // namespace
}  // namespace kibbo
