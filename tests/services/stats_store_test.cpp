/*
 * Checks how a StatsStore turns pet records into stats.json and back, using a real temporary
 * folder and exact JSON text. Damage is handled at two levels: a bad record inside a sound file is
 * dropped with a log line and the file stays, while a file that does not parse or lacks the
 * expected frame is moved to stats.json.bad and loads empty. Records keep the order of the list
 * they were saved from, and the helpers putStats and findStats work on that same kind of list.
 */
#include "services/stats_store.h"

#include "core/log.h"
#include "core/temp_dir.h"
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

using std::chrono::milliseconds;
using test::exists;
using test::fileContent;
using test::TempDir;
using test::writeFile;

// The arguments follow the key order of kCatJson, the text form below. The last time ends in 123
// ms, so a round trip that cut times to whole seconds would fail.
const PetStats kCat(61, 40.5, 100, TimePoint(milliseconds(1767600000000)),
                    TimePoint(milliseconds(1767567600000)), 2,
                    TimePoint(milliseconds(1767603600123)));
const PetStats kDog(50, 50, 100, TimePoint(milliseconds(1767000000000)),
                    TimePoint(milliseconds(1766962800000)), 0,
                    TimePoint(milliseconds(1767000000000)));

// Has to be kept equal to kCat by hand. The first three numbers are written as reals, so 61
// becomes 61.0, while the times and the counter are whole numbers.
const char* kCatJson =
    R"({"intimacy":61.0,"satiety":40.5,"health":100.0,"companionStartedAt":1767600000000,)"
    R"("interactionDay":1767567600000,"todayInteractions":2,"updatedAt":1767603600123})";

const char* kDogJson =
    R"({"intimacy":50.0,"satiety":50.0,"health":100.0,"companionStartedAt":1767000000000,)"
    R"("interactionDay":1766962800000,"todayInteractions":0,"updatedAt":1767000000000})";

// The folder is not created here: a save has to make it, and tests that plant a file make it
// themselves first.
class StatsStoreTest : public ::testing::Test {
  protected:
    TempDir _dir;
    std::string _data = _dir / "data";
    StatsStore _store{_data};
    LogCapture _log;
};

TEST_F(StatsStoreTest, MissingFileIsEmptyAndSilent) {
    EXPECT_TRUE(_store.load().empty());
    EXPECT_TRUE(_log.lines().empty());
    EXPECT_FALSE(exists(_data + "/stats.json.bad"));
}

TEST_F(StatsStoreTest, SaveCreatesTheFolderAndWritesCompactJsonInOrder) {
    // The id zeta comes before alpha so that a store sorting by id would fail.
    _store.save({{"zeta", kCat}, {"alpha", kDog}});
    EXPECT_EQ(_store.file(), _data + "/stats.json");
    EXPECT_EQ(fileContent(_data + "/stats.json"), std::string(R"({"schema":1,"pets":{"zeta":)") +
                                                      kCatJson + R"(,"alpha":)" + kDogJson + "}}");
    EXPECT_FALSE(exists(_data + "/stats.json.tmp"));
}

TEST_F(StatsStoreTest, RoundTripsEveryRecordInFileOrder) {
    _store.save({{"zeta", kCat}, {"alpha", kDog}});
    // A second store on the same folder shows that the records come from the disk, not from the
    // first store's memory.
    const StatsById loaded = StatsStore(_data).load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].first, "zeta");
    EXPECT_EQ(loaded[0].second, kCat);
    EXPECT_EQ(loaded[1].first, "alpha");
    EXPECT_EQ(loaded[1].second, kDog);
    EXPECT_TRUE(_log.lines().empty());
}

TEST_F(StatsStoreTest, ABadRecordIsDroppedAndTheRestKept) {
    std::filesystem::create_directories(_data);
    // The dog record reads as far as health, which is text; fish is a bare 7 with no fields at
    // all, so it is reported at intimacy.
    writeFile(_data + "/stats.json", std::string(R"({"schema":1,"pets":{"cat":)") + kCatJson +
                                         R"(,"dog":{"intimacy":50,"satiety":50,"health":"x"},)"
                                         R"("fish":7}})");
    const StatsById loaded = _store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].first, "cat");
    EXPECT_EQ(loaded[0].second, kCat);
    EXPECT_EQ(_log.linesOf("kibbo.stats"),
              (std::vector<std::string>{
                  R"(kibbo.stats: stats for dog dropped (stats "health" is not a number))",
                  R"(kibbo.stats: stats for fish dropped (stats "intimacy" is not a number))"}));
    EXPECT_TRUE(exists(_data + "/stats.json")) << "a partial drop does not quarantine";
    EXPECT_FALSE(exists(_data + "/stats.json.bad"));
}

TEST_F(StatsStoreTest, TheNextSaveLeavesTheDroppedRecordOut) {
    std::filesystem::create_directories(_data);
    // The bad record stands first here, so dropping it must not end the reading before cat.
    writeFile(_data + "/stats.json",
              std::string(R"({"schema":1,"pets":{"dog":{"health":"x"},"cat":)") + kCatJson + "}}");
    _store.save(_store.load());
    EXPECT_EQ(fileContent(_data + "/stats.json"),
              std::string(R"({"schema":1,"pets":{"cat":)") + kCatJson + "}}");
}

struct UnreadableCase {
    std::string name;
    std::string content;
    std::string error;  // the text inside the parentheses; empty: any parse error
};

class StatsStoreUnreadable : public StatsStoreTest,
                             public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(StatsStoreUnreadable, IsQuarantinedAndStartsEmpty) {
    const UnreadableCase& c = GetParam();
    std::filesystem::create_directories(_data);
    writeFile(_data + "/stats.json.bad", "an older bad file");
    writeFile(_data + "/stats.json", c.content);

    EXPECT_TRUE(_store.load().empty());

    EXPECT_FALSE(exists(_data + "/stats.json"));
    EXPECT_EQ(fileContent(_data + "/stats.json.bad"), c.content) << "the older .bad is replaced";
    const auto lines = _log.linesOf("kibbo.stats");
    ASSERT_EQ(lines.size(), 1u);
    // The parser words its own errors, so for those just the two ends of the line are compared.
    if (c.error.empty()) {
        EXPECT_TRUE(lines[0].starts_with("kibbo.stats: stats.json unreadable (parse error"))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with("); quarantined as .bad")) << lines[0];
    } else {
        EXPECT_EQ(lines[0],
                  "kibbo.stats: stats.json unreadable (" + c.error + "); quarantined as .bad");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StatsStoreUnreadable,
    ::testing::Values(UnreadableCase{"NewerSchema", R"({"schema":2,"pets":{}})", "bad schema"},
                      UnreadableCase{"SchemaMissing", R"({"pets":{}})", "bad schema"},
                      UnreadableCase{"SchemaAsText", R"({"schema":"1","pets":{}})", "bad schema"},
                      UnreadableCase{"PetsNotAnObject", R"({"schema":1,"pets":[]})", "bad schema"},
                      UnreadableCase{"PetsMissing", R"({"schema":1})", "bad schema"},
                      UnreadableCase{"NotAnObject", R"([1,2])", "bad schema"},
                      UnreadableCase{"Truncated", R"({"schema":1,"pets":{"cat":)", ""},
                      UnreadableCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(StatsStoreTest, AFailedSaveThrowsAndKeepsTheOldFile) {
    _store.save({{"cat", kCat}});
    {
        test::FileFaults faults;
        // Call 2, counted from 0, is the fsync. By then the new text is written, so the old
        // content survives only if that text went to another name.
        faults.arm(2, EIO);  // open, write, fsync
        EXPECT_THROW(_store.save({{"dog", kDog}}), std::system_error);
    }
    EXPECT_EQ(fileContent(_data + "/stats.json"),
              std::string(R"({"schema":1,"pets":{"cat":)") + kCatJson + "}}");
}

TEST(StatsById, PutReplacesInPlaceOrAppends) {
    StatsById all;
    // The second put for "a" keeps its place at index 0 and does not add a third entry; "b" stays
    // at index 1.
    putStats(all, "a", kCat);
    putStats(all, "b", kDog);
    putStats(all, "a", kDog);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "a");
    EXPECT_EQ(all[0].second, kDog);
    ASSERT_NE(findStats(all, "b"), nullptr);
    EXPECT_EQ(findStats(all, "c"), nullptr);
}

}  // namespace
}  // namespace kibbo
