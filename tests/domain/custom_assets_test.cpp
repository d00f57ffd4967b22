/*
 * Pins which asset paths, pet ids, file entries and whole packages the custom pet readers accept.
 * The tests go from the parts to the whole: path and id rules first, then one entry, then a list
 * of entries, and last the delivery list. The helper asset builds an entry and package builds a
 * list of them, so a test can spoil one part and leave the rest good. A package is refused whole
 * when an entry is bad, while a delivery list just drops what it cannot read.
 */
#include "domain/custom_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// Has the 64 hex digits of a SHA-256 digest, so entries built with it do not fail on the digest
// when another field is under test.
const std::string kSha(64, 'a');

struct PathCase {
    const char* path;
    bool safe;
};

TEST(SafeAssetPath, TableOfPaths) {
    const std::string longest(200, 'a');
    const std::string tooLong(201, 'a');
    // The length limit is 200 characters. Device names such as con or lpt9 are refused in either
    // letter case, with an extension and as a folder, yet com0, console and nul_ pass, because the
    // part before the dot must match whole. The rows keep bare pointers into longest and tooLong,
    // so both strings have to outlive the table.
    const std::vector<PathCase> cases = {
        {"pet.json", true},
        {"voices/nuonuo/feed-1.wav", true},
        {"_x/a-b.c_d/9.mp4", true},
        {longest.c_str(), true},
        {"", false},
        {tooLong.c_str(), false},
        {"../pet.json", false},
        {"voices/../pet.json", false},
        {"./pet.json", false},
        {".hidden", false},
        {"voices/.hidden/a.wav", false},
        {"voices/", false},
        {"/pet.json", false},
        {"voices//a.wav", false},
        {"stand.mp4.part", false},
        {"stand.mp4.PART", false},
        {"name.", false},
        {"-dash.mp4", false},
        {"sp ace.mp4", false},
        {"back\\slash", false},
        {"con.txt", false},
        {"CON", false},
        {"voices/aux", false},
        {"Lpt9.wav", false},
        {"com1/a.wav", false},
        {"com0.wav", true},
        {"console.wav", true},
        {"nul_.wav", true},
        {"猫.mp4", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(isSafeAssetPath(c.path), c.safe) << '"' << c.path << '"';
    }
}

TEST(PetIds, CustomAndCatalogPatterns) {
    // The limit counts what follows the prefix: 7 + 57 = 64 characters for a custom id, 5 + 57 =
    // 62 for a paid one. The separators differ too, a dash inside custom ids and an underscore
    // inside paid ids.
    const std::string tail57(57, 'a');
    EXPECT_TRUE(isCustomPetId("custom-" + tail57));
    EXPECT_FALSE(isCustomPetId("custom-" + tail57 + "a"));
    EXPECT_FALSE(isCustomPetId("custom-"));
    EXPECT_TRUE(isCustomPetId("custom-a-1"));
    EXPECT_FALSE(isCustomPetId("custom-a_1"));
    EXPECT_FALSE(isCustomPetId("custom-A"));
    EXPECT_FALSE(isCustomPetId("paid-a"));
    EXPECT_TRUE(isPaidPetId("paid-" + tail57));
    EXPECT_FALSE(isPaidPetId("paid-" + tail57 + "a"));
    EXPECT_TRUE(isPaidPetId("paid-a_1"));
    EXPECT_FALSE(isPaidPetId("paid-a-1"));
    EXPECT_FALSE(isPaidPetId("paid-"));
    EXPECT_FALSE(isPaidPetId("paid-../x"));
}

Json asset(const std::string& path, Json url = "https://cdn.example/f") {
    return Json{{"path", path}, {"bytes", 3}, {"sha256", kSha}, {"url", std::move(url)}};
}

TEST(CustomAssetReader, FieldRules) {
    ASSERT_TRUE(CustomAsset::fromJson(asset("pet.json")));
    // Zero bytes and plain http are accepted, and an upper-case digest comes back in lower case.
    EXPECT_EQ(CustomAsset::fromJson(Json{{"path", "a"},
                                         {"bytes", 0},
                                         {"sha256", std::string(64, 'F')},
                                         {"url", "http://h/x"}})
                  ->sha256,
              std::string(64, 'f'));

    struct Bad {
        const char* why;
        Json json;
    };
    Json negative = asset("a");
    negative["bytes"] = -1;
    Json real = asset("a");
    // Whole in value but stored as a floating-point number, which the reader does not take as a
    // size.
    real["bytes"] = 3.0;
    Json shortSha = asset("a");
    shortSha["sha256"] = std::string(63, 'a');
    Json notHex = asset("a");
    notHex["sha256"] = std::string(63, 'a') + "g";
    const std::vector<Bad> bad = {
        {"unsafe path", asset("../a")},
        {"negative size", negative},
        {"real size", real},
        {"short digest", shortSha},
        {"digest not hex", notHex},
        {"ftp address", asset("a", "ftp://h/x")},
        {"http with an empty host", asset("a", "http:///x")},
        {"https with only a port", asset("a", "https://:443/x")},
        {"no scheme", asset("a", "//h/x")},
        {"address not text", asset("a", 7)},
        {"not an object", Json::array()},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(CustomAsset::fromJson(b.json)) << b.why;
    }
    // The scheme matches in upper case too, and user, port, query and fragment may be present as
    // long as there is a host.
    EXPECT_TRUE(CustomAsset::fromJson(asset("a", "HTTPS://user@h:8080/x?y#z")));
}

Json package(std::vector<std::string> paths, std::string petId = "custom-mimi") {
    Json files = Json::array();
    for (const std::string& p : paths) {
        files.push_back(asset(p));
    }
    return Json{{"pet_id", std::move(petId)}, {"files", std::move(files)}};
}

TEST(CustomAssetsReader, WholeListRules) {
    std::optional<CustomAssets> good =
        CustomAssets::fromJson(package({"pet.json", "voices/a/b.wav"}));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->petId, "custom-mimi");
    ASSERT_EQ(good->files.size(), 2u);
    EXPECT_EQ(good->files[1].path, "voices/a/b.wav");
    // PET.JSON meets the need for a pet.json, so that check ignores letter case, as the duplicate
    // check below does.
    EXPECT_TRUE(CustomAssets::fromJson(package({"PET.JSON", "a.mp4"}, "paid-cat_1")));

    struct Bad {
        const char* why;
        Json json;
    };
    Json oneBad = package({"pet.json"});
    oneBad["files"].push_back(asset("x.part"));
    const std::vector<Bad> bad = {
        {"no pet.json", package({"a.mp4"})},
        {"empty list", package({})},
        {"two paths differing in case", package({"pet.json", "A.mp4", "a.mp4"})},
        {"a path that is a folder of another", package({"pet.json", "voices", "voices/a.wav"})},
        {"nested folder of another", package({"pet.json", "a/b", "a/b/c/d.wav"})},
        {"one bad entry", oneBad},
        {"pet id outside both patterns", package({"pet.json"}, "builtin-cat")},
        {"pet id with a slash", package({"pet.json"}, "custom-a/../b")},
        {"files not a list", Json{{"pet_id", "custom-a"}, {"files", "pet.json"}}},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(CustomAssets::fromJson(b.json)) << b.why;
    }
    // A folder name that only begins like another file's name is no conflict.
    EXPECT_TRUE(CustomAssets::fromJson(package({"pet.json", "voice", "voices/a.wav"})));
}

TEST(CustomDeliveryReader, ListKeepsEntriesThatRead) {
    Json data = Json::array({
        Json{{"id", 7}, {"pet_id", "custom-mimi"}, {"name", "咪咪"}},
        Json{{"id", "8"}, {"pet_id", "custom-b"}, {"name", "b"}},
        Json{{"id", 9}, {"pet_id", "paid-b"}, {"name", "b"}},
        Json{{"id", 10}, {"pet_id", "custom-c"}},
        Json("junk"),
        Json{{"id", 11}, {"pet_id", "custom-d"}, {"name", ""}},
    });
    // Entries 7 and 11 remain: a text id, a paid pet id, a missing name and a bare string are each
    // dropped, but an empty name is kept.
    std::vector<CustomDelivery> list = CustomDelivery::listFrom(data);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (CustomDelivery{7, "custom-mimi", "咪咪"}));
    EXPECT_EQ(list[1], (CustomDelivery{11, "custom-d", ""}));
    EXPECT_TRUE(CustomDelivery::listFrom(Json{{"id", 7}}).empty());
}

}  // namespace
}  // namespace kibbo
