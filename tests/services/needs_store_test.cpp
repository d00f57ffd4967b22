/*
 * Checks that NeedsStore keeps the time of the last feeding in needs.json and treats a file it
 * cannot use as never fed. served() writes the file and lastServed() reads it back. The data
 * folder does not exist at first; a test or served() creates it. Unparsable content and failed
 * writes show up in the log under kibbo.needs and do not reach the caller as exceptions.
 */
#include "services/needs_store.h"

#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using test::exists;
using test::fileContent;
using test::TempDir;
using test::writeFile;

class NeedsStoreTest : public ::testing::Test {
  protected:
    TempDir _dir;
    // Just a path so far, with no folder behind it. It must precede _store, which is built from
    // it.
    std::string _data = _dir / "data";
    NeedsStore _store{_data};
    LogCapture _log;
};

TEST_F(NeedsStoreTest, NeverFedWithoutAFile) {
    EXPECT_EQ(_store.lastServed(), std::nullopt);
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(NeedsStoreTest, ServedWritesMillisecondsAndReadsBack) {
    // The microseconds are cut off, not rounded: ...123999 is stored as ...123, not ...124.
    _store.served(TimePoint(microseconds(1767603600123999)));
    EXPECT_EQ(_store.file(), _data + "/needs.json");
    EXPECT_EQ(fileContent(_data + "/needs.json"), R"({"lastServedAt":1767603600123})");
    // A second store on the same folder, so the value has to come from the file and not from
    // memory.
    EXPECT_EQ(NeedsStore(_data).lastServed(), TimePoint(milliseconds(1767603600123)));
    EXPECT_FALSE(exists(_data + "/needs.json.tmp"));
}

TEST_F(NeedsStoreTest, ALaterFeedingReplacesTheEarlier) {
    _store.served(TimePoint(milliseconds(1000)));
    _store.served(TimePoint(milliseconds(2000)));
    EXPECT_EQ(_store.lastServed(), TimePoint(milliseconds(2000)));
}

struct ContentCase {
    std::string name;
    std::string content;
    // True only for text that is not JSON; valid JSON of the wrong shape is passed over silently.
    bool logged;
};

class NeedsStoreContent : public NeedsStoreTest,
                          public ::testing::WithParamInterface<ContentCase> {};

TEST_P(NeedsStoreContent, CountsAsNeverFed) {
    const ContentCase& c = GetParam();
    std::filesystem::create_directories(_data);
    writeFile(_data + "/needs.json", c.content);
    // The store was built before this file existed, so the content has to be read at the time of
    // the call.
    EXPECT_EQ(_store.lastServed(), std::nullopt);
    const auto lines = _log.linesOf("kibbo.needs");
    if (c.logged) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("kibbo.needs: needs.json unreadable: ")) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(fileContent(_data + "/needs.json"), c.content) << "never quarantined";
    EXPECT_FALSE(exists(_data + "/needs.json.bad"));
}

// 1.5 is not rounded to a time, and an empty file is logged like a truncated one because empty
// text is not valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Files, NeedsStoreContent,
    ::testing::Values(ContentCase{"TextValue", R"({"lastServedAt":"x"})", false},
                      ContentCase{"RealValue", R"({"lastServedAt":1.5})", false},
                      ContentCase{"NoKey", R"({})", false},
                      ContentCase{"NotAnObject", R"([1])", false},
                      ContentCase{"InvalidJson", R"({"lastServedAt":)", true},
                      ContentCase{"Empty", "", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(NeedsStoreTest, AFailedWriteIsLoggedNotThrown) {
    // A file where the data folder should be.
    writeFile(_data, "not a folder");
    // No folder can be made where a file already has its name, so the write fails whatever rights
    // the test runs with.
    EXPECT_NO_THROW(_store.served(TimePoint(milliseconds(1000))));
    const auto lines = _log.linesOf("kibbo.needs");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("kibbo.needs: saving needs.json failed: ")) << lines[0];
}

}  // namespace
}  // namespace kibbo
