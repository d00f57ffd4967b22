/*
 * Checks how a JSON list becomes a catalog of paid characters and how the catalog is written back.
 * Both tests start from one sample entry; the first damages copies of it to separate faults that
 * drop an entry from faults that only empty a field, the second follows a catalog to JSON and
 * back.
 */
#include "domain/paid_character.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

// The lists mix good elements with ones of the wrong type, so even this accepted entry shows that
// bad elements are dropped singly.
Json entry() {
    return Json{{"code", "luna_2"},
                {"name", "露娜"},
                {"species", "cat"},
                {"blurb", "b"},
                {"tags", Json::array({"a", 1, "b"})},
                {"voices", Json::array({Json{{"id", "v"}, {"name", "V"}}, Json{{"id", 1}}, "x"})},
                {"actions", Json::array({"stand", Json::object(), "walk"})},
                {"card_url", "https://h/c.jpg"}};
}

TEST(PaidCatalog, ReadsEntriesAndDropsBrokenOnes) {
    Json upper = entry();
    upper["code"] = "Luna";
    Json hyphen = entry();
    hyphen["code"] = "lu-na";
    Json blank = entry();
    blank["name"] = " \u3000 ";
    Json species = entry();
    species["species"] = "dragon";
    Json loose = entry();
    loose["code"] = "loose";
    loose["tags"] = "cute";
    loose["card_url"] = "";
    loose["blurb"] = 3;
    loose.erase("voices");

    // Of seven elements two survive, the sample and the loose one: a bad code, blank name or
    // unknown species costs the whole entry, a bad optional field only its value.
    std::vector<PaidCharacter> catalog =
        paidCatalogFrom(Json::array({entry(), upper, hyphen, blank, species, loose, 42}));
    ASSERT_EQ(catalog.size(), 2u);
    const PaidCharacter& luna = catalog[0];
    EXPECT_EQ(luna.code, "luna_2");
    EXPECT_EQ(luna.species, Species::cat);
    EXPECT_EQ(luna.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(luna.voices, (std::vector<PetVoice>{{"v", "V"}}));
    EXPECT_EQ(luna.actions, (std::vector<std::string>{"stand", "walk"}));
    EXPECT_EQ(luna.cardUrl, "https://h/c.jpg");
    const PaidCharacter& plain = catalog[1];
    EXPECT_TRUE(plain.tags.empty());
    EXPECT_TRUE(plain.voices.empty());
    EXPECT_EQ(plain.blurb, "");
    EXPECT_FALSE(plain.cardUrl);
    // A single entry that is not wrapped in a list yields an empty catalog.
    EXPECT_TRUE(paidCatalogFrom(entry()).empty());
}

TEST(PaidCatalog, JsonFormRoundTripsInKeyOrder) {
    std::vector<PaidCharacter> catalog = paidCatalogFrom(Json::array({entry()}));
    catalog.push_back(catalog[0]);
    catalog[1].code = "other";
    catalog[1].cardUrl.reset();
    Json written = paidCatalogToJson(catalog);
    // A missing card URL is written as null instead of being left out, and reads back as missing
    // below.
    EXPECT_EQ(written[1]["card_url"], nullptr);
    std::vector<std::string> keys;
    // The keys must come out in the order written; an object sorted by key would begin with
    // "actions".
    for (auto it = written[0].begin(); it != written[0].end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "name", "species", "blurb", "tags", "voices",
                                              "actions", "card_url"}));
    EXPECT_EQ(paidCatalogFrom(written), catalog);
}

}  // namespace
}  // namespace kibbo
