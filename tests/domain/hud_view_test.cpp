/*
 * Checks HudView, the value that holds what the panel displays, in three respects: its JSON form,
 * its equality and hash, and its making from a pet and its stats by composeHudView. The JSON
 * reader either gives a view or refuses with a message. catFields supplies a complete view, from
 * which tests change single fields. The fixture near the end fixes the time zone and the moment
 * the pet was met, which the composed day count depends on.
 */
#include "domain/hud_view.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace kibbo {
namespace {

using std::chrono::hours;

// The enabled keys are given out of button order, which lets the tests see that the order of
// buttons decides the output.
HudView::Fields catFields() {
    return {.name = "糯米",
            .cover = "/pets/ragdoll/cover.png",
            .status = "状态很好",
            .companionDays = 3,
            .todayInteractions = 7,
            .intimacy = 72,
            .satiety = 45,
            .health = 90,
            .buttons = {"stand", "walk", "feed", "play", "sleep"},
            .enabled = {"stand", "sleep", "feed"}};
}

TEST(HudView, JsonFormKeepsKeyOrderAndListsEnabledInButtonOrder) {
    // enabled went in as stand, sleep, feed and comes out as stand, feed, sleep, because it is
    // written in the order of buttons; equal views thus give the same text.
    EXPECT_EQ(HudView(catFields()).toJson().dump(),
              R"({"name":"糯米","cover":"/pets/ragdoll/cover.png","status":"状态很好",)"
              R"("companionDays":3,"todayInteractions":7,"intimacy":72,"satiety":45,"health":90,)"
              R"("buttons":["stand","walk","feed","play","sleep"],)"
              R"("enabled":["stand","feed","sleep"]})");
    HudView::Fields person = catFields();
    person.satiety.reset();
    // A missing satiety is written as null and not left out, so the key stays in the output.
    EXPECT_EQ(HudView(person).toJson()["satiety"], Json(nullptr));
}

TEST(HudView, RoundTripsThroughJson) {
    HudView::Fields person = catFields();
    person.satiety.reset();
    person.enabled.clear();
    for (const HudView& view : {HudView(catFields()), HudView(person)}) {
        auto back = HudView::fromJson(view.toJson());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, view);
    }
}

TEST(HudView, EnabledIsASetOfButtons) {
    HudView::Fields shuffled = catFields();
    shuffled.enabled = {"feed", "sleep", "stand"};
    EXPECT_EQ(HudView(shuffled), HudView(catFields()));

    HudView::Fields stranger = catFields();
    stranger.enabled.insert("dance");  // not a button: dropped
    EXPECT_EQ(HudView(stranger), HudView(catFields()));
    EXPECT_FALSE(HudView(stranger).isEnabled("dance"));
    EXPECT_TRUE(HudView(stranger).isEnabled("sleep"));
}

TEST(HudView, EqualityAndHashCoverEveryField) {
    const HudView base(catFields());
    std::vector<HudView> variants;
    // Each call starts from a fresh copy of the fields, so a variant differs from base in one
    // field and does not carry earlier changes along.
    auto vary = [&](auto change) {
        HudView::Fields f = catFields();
        change(f);
        variants.emplace_back(std::move(f));
    };
    vary([](auto& f) { f.name = "豆柴"; });
    vary([](auto& f) { f.cover = "/other.png"; });
    vary([](auto& f) { f.status = "饿坏了"; });
    vary([](auto& f) { f.companionDays = 4; });
    vary([](auto& f) { f.todayInteractions = 8; });
    vary([](auto& f) { f.intimacy = 73; });
    vary([](auto& f) { f.satiety = std::nullopt; });
    vary([](auto& f) { f.health = 91; });
    vary([](auto& f) { f.buttons = {"walk", "stand", "feed", "play", "sleep"}; });
    vary([](auto& f) { f.enabled.erase("feed"); });
    std::unordered_set<HudView> all = {base, HudView(catFields())};
    for (const HudView& v : variants) {
        EXPECT_NE(v, base);
        all.insert(v);
    }
    // base was put in twice and counts once, so ten variants must give 11 entries; this also shows
    // that the variants differ from each other.
    EXPECT_EQ(all.size(), variants.size() + 1);
    EXPECT_EQ(std::hash<HudView>{}(base), std::hash<HudView>{}(HudView(catFields())));
}

TEST(HudView, SatietyAbsentOrNullReadsAsNone) {
    Json json = HudView(catFields()).toJson();
    json.erase("satiety");
    // Absent and null both mean none for satiety, unlike a key such as name, which the table below
    // refuses when it is missing.
    ASSERT_TRUE(HudView::fromJson(json).has_value());
    EXPECT_EQ(HudView::fromJson(json)->satiety(), std::nullopt);
    json["satiety"] = nullptr;
    EXPECT_EQ(HudView::fromJson(json)->satiety(), std::nullopt);
}

struct RefusalRow {
    const char* name;
    const char* key;
    Json value;  // null with `remove` set: the key is taken out
    bool remove;
    const char* message;
};

class HudViewRefusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(HudViewRefusal, FailsWithTheKeyNamed) {
    const RefusalRow& row = GetParam();
    // Starting from a valid view leaves one faulty key, so the message can only be about that one.
    Json json = HudView(catFields()).toJson();
    if (row.remove) {
        json.erase(row.key);
    } else {
        json[row.key] = row.value;
    }
    std::string error;
    EXPECT_EQ(HudView::fromJson(json, &error), std::nullopt);
    EXPECT_EQ(error, row.message);
}

// Numbers are not converted: 72.0 is refused though it is whole, and so are "90" and true where an
// integer is needed. One wrong element refuses its whole list, and with it the view.
INSTANTIATE_TEST_SUITE_P(
    Rows, HudViewRefusal,
    testing::Values(
        RefusalRow{"nameMissing", "name", nullptr, true, "view \"name\" is not a string"},
        RefusalRow{"coverNull", "cover", nullptr, false, "view \"cover\" is not a string"},
        RefusalRow{"statusNumber", "status", 1, false, "view \"status\" is not a string"},
        RefusalRow{"intimacyReal", "intimacy", 72.0, false, "view \"intimacy\" is not an integer"},
        RefusalRow{"healthString", "health", "90", false, "view \"health\" is not an integer"},
        RefusalRow{"satietyReal", "satiety", 45.5, false, "view \"satiety\" is not an integer"},
        RefusalRow{"daysMissing", "companionDays", nullptr, true,
                   "view \"companionDays\" is not an integer"},
        RefusalRow{"countBool", "todayInteractions", true, false,
                   "view \"todayInteractions\" is not an integer"},
        RefusalRow{"buttonsMap", "buttons", Json::object(), false,
                   "view \"buttons\" is not a list of strings"},
        RefusalRow{"buttonNumber", "buttons", Json::array({"stand", 2}), false,
                   "view \"buttons\" is not a list of strings"},
        RefusalRow{"enabledMissing", "enabled", nullptr, true,
                   "view \"enabled\" is not a list of strings"},
        RefusalRow{"enabledNull", "enabled", Json::array({nullptr}), false,
                   "view \"enabled\" is not a list of strings"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return info.param.name; });

TEST(HudView, ANonMapIsRefused) {
    std::string error;
    EXPECT_EQ(HudView::fromJson(Json::array(), &error), std::nullopt);
    EXPECT_EQ(error, "view is not a map");
}

// Builds the inputs of composeHudView at a fixed local time. _tz stands before _met because
// members are initialised in the order of declaration: the zone must be set when localTimeOf works
// out noon, and swapping the two would make _met depend on the machine.
class ComposeHudView : public testing::Test {
  protected:
    test::ScopedEnv _tz{"TZ", "UTC0", true};
    const TimePoint _met = localTimeOf({2026, 1, 14}, 12);

    static Pet pet(Species species, std::vector<std::string> actions) {
        Pet p;
        p.name = "小白";
        p.dir = "/pets/white";
        p.cover = "cover.png";
        p.species = species;
        p.actions = std::move(actions);
        return p;
    }
};

TEST_F(ComposeHudView, AnAnimalShowsItsRoundedValuesAndTheBasicButtons) {
    // Halves round up, so 72.5 becomes 73 and 44.5 becomes 45, while 89.49 falls to 89.
    const PetStats stats = PetStats::fresh(_met).copyWith(
        {.intimacy = 72.5, .satiety = 44.5, .health = 89.49, .todayInteractions = 4});
    // Noon on 14 January plus 30 hours is 18:00 on the 15th, the second day together, hence
    // companionDays 2.
    const HudView view = composeHudView(pet(Species::dog, {"stand", "sleep", "feed"}), stats,
                                        std::nullopt, _met + hours(30));
    // walk and play are shown because the pet is an animal, but they are not enabled, since its
    // actions lack them.
    EXPECT_EQ(view, HudView({.name = "小白",
                             .cover = "/pets/white/cover.png",
                             .status = "有点饿了",
                             .companionDays = 2,
                             .todayInteractions = 4,
                             .intimacy = 73,
                             .satiety = 45,
                             .health = 89,
                             .buttons = {"stand", "walk", "feed", "play", "sleep"},
                             .enabled = {"stand", "feed", "sleep"}}));
}

TEST_F(ComposeHudView, AnOpenNeedNamesItselfAndAPersonHasNoSatiety) {
    // The same low satiety serves both halves: the cat's open need for water wins over hunger in
    // the status text, and for a person satiety is dropped and does not affect the status.
    const PetStats hungry = PetStats::fresh(_met).copyWith({.satiety = 10});
    EXPECT_EQ(composeHudView(pet(Species::cat, {"stand"}), hungry, NeedKind::water, _met).status(),
              "想喝水了");
    const HudView girl =
        composeHudView(pet(Species::girl, {"stand", "dance"}), hungry, std::nullopt, _met);
    EXPECT_EQ(girl.satiety(), std::nullopt);
    EXPECT_EQ(girl.status(), "状态很好");  // a person does not get hungry
    EXPECT_EQ(girl.buttons(), (std::vector<std::string>{"stand", "dance"}));
}

}  // namespace
}  // namespace kibbo
