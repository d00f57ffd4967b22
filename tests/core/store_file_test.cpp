#include "core/store_file.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <system_error>

namespace kibbo {
namespace {

using test::fileContent;
using test::TempDir;
using test::writeFile;

// Reads `file` through `store` with its first call (the open) failing with EMFILE.
JsonFileRead readFailingOnce(StoreFile& store) {
    test::FileFaults faults;
    faults.arm(0, EMFILE);
    return store.read();
}

// Two starts in a row that cannot read the file, each followed by a save: the user's
// content and the first save's both stay on disk, nothing is replaced.
TEST(StoreFile, AFileThatWasNotReadIsKeptAsideBeforeTheNextWrite) {
    TempDir dir;
    const std::string file = dir / "settings.json";
    writeFile(file, R"({"adopted":["mochi"]})");
    LogCapture log;
    for (int start = 1; start <= 2; ++start) {
        StoreFile store(file, "kibbo.settings");
        EXPECT_EQ(readFailingOnce(store).status, FileReadStatus::unreadable);
        EXPECT_EQ(fileContent(file), start == 1 ? R"({"adopted":["mochi"]})" : R"({"start":1})")
            << "left in place";
        store.write(Json{{"start", start}});
        EXPECT_FALSE(store.unread());
        store.write(Json{{"start", start}});  // a second save replaces its own file
    }
    EXPECT_EQ(fileContent(file + ".unread"), R"({"adopted":["mochi"]})");
    EXPECT_EQ(fileContent(file + ".unread.1"), R"({"start":1})");
    EXPECT_EQ(fileContent(file), R"({"start":2})");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "kibbo.settings: settings.json unreadable (open " + file +
                      ": Too many open files); left in place",
                  "kibbo.settings: settings.json was not read; kept as settings.json.unread",
                  "kibbo.settings: settings.json unreadable (open " + file +
                      ": Too many open files); left in place",
                  "kibbo.settings: settings.json was not read; kept as settings.json.unread.1",
              }));
}

TEST(StoreFile, AReadThatSeesTheFileClearsTheMark) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    writeFile(file, "{}");
    StoreFile store(file, "kibbo.stats");
    LogCapture log;
    readFailingOnce(store);
    EXPECT_TRUE(store.unread());
    EXPECT_EQ(store.read().status, FileReadStatus::ok);
    store.write(Json{{"n", 1}});
    EXPECT_FALSE(test::exists(file + ".unread"));
}

// When the file cannot be kept aside, the write fails and replaces nothing; once it goes,
// nothing is kept and the write goes on.
TEST(StoreFile, AFileThatCannotBeKeptAsideIsNeverReplaced) {
    TempDir dir;
    const std::string file = dir / "stats.json";
    writeFile(file, "mine");
    StoreFile store(file, "kibbo.stats");
    LogCapture log;
    readFailingOnce(store);
    {
        test::FileFaults faults;
        faults.arm(0, EIO);
        EXPECT_THROW(store.write(Json{{"n", 1}}), std::system_error);
    }
    EXPECT_EQ(fileContent(file), "mine");
    EXPECT_TRUE(store.unread());
    std::filesystem::remove(file);
    store.write(Json{{"n", 2}});
    EXPECT_EQ(fileContent(file), R"({"n":2})");
    EXPECT_FALSE(test::exists(file + ".unread"));
}

}  // namespace
}  // namespace kibbo
