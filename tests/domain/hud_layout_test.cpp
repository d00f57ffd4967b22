/*
 * Checks which buttons the pet's panel offers, where the panel goes and what its buttons show. The
 * buttons depend on the species group and the pet's actions. Placement works on plain rectangles:
 * above the pet if there is room, else below, and kept inside the work area sideways. The expected
 * numbers rest on a panel of 440 by 250.
 */
#include "domain/hud_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

using Keys = std::vector<std::string>;

struct ButtonsRow {
    const char* name;
    Species species;
    Keys actions;
    Keys buttons;
};

class HudButtons : public testing::TestWithParam<ButtonsRow> {};

TEST_P(HudButtons, FollowTheSpecies) {
    EXPECT_EQ(hudButtonsFor(GetParam().species, GetParam().actions), GetParam().buttons);
}

// Animals get stand, walk, feed and play in that order even when the pet lacks the action, then
// its other actions in their own order: for the cat, spin and act_cute follow. People get exactly
// their own actions, so an empty list gives no buttons.
INSTANTIATE_TEST_SUITE_P(
    Rows, HudButtons,
    testing::Values(
        ButtonsRow{"dogWithSleep",
                   Species::dog,
                   {"stand", "sleep", "feed"},
                   {"stand", "walk", "feed", "play", "sleep"}},
        ButtonsRow{
            "dogStandFeed", Species::dog, {"stand", "feed"}, {"stand", "walk", "feed", "play"}},
        ButtonsRow{"catOwnOrderAfterBasics",
                   Species::cat,
                   {"spin", "play", "stand", "act_cute", "walk"},
                   {"stand", "walk", "feed", "play", "spin", "act_cute"}},
        ButtonsRow{"otherIsAnAnimal", Species::other, {"stand"}, {"stand", "walk", "feed", "play"}},
        ButtonsRow{"girlOwnActionsOnly",
                   Species::girl,
                   {"stand", "act_coy", "walk", "dance"},
                   {"stand", "act_coy", "walk", "dance"}},
        ButtonsRow{
            "boyTenActions",
            Species::boy,
            {"stand", "walk", "sleep", "act_coy", "dance", "talk", "run", "spin", "feed", "play"},
            {"stand", "walk", "sleep", "act_coy", "dance", "talk", "run", "spin", "feed", "play"}},
        ButtonsRow{"animeNoActions", Species::anime, {}, {}}),
    [](const testing::TestParamInfo<ButtonsRow>& info) { return info.param.name; });

struct PositionRow {
    const char* name;
    Rect pet;
    Rect workArea;
    Point at;
};

class HudPlacement : public testing::TestWithParam<PositionRow> {};

TEST_P(HudPlacement, PutsThePanelBesideThePet) {
    EXPECT_EQ(hudPosition(GetParam().pet, GetParam().workArea), GetParam().at);
}

const Rect kArea{0, 30, 1920, 1010};  // a panel of 30 at the top

// Worked for the first row: the pet's centre is 800 + 180 = 980, minus half of 440 gives x = 760,
// and y is 500 - 250 + 24 = 274. Sideways the panel is clamped, so rightEdge wants 1680 but gets
// 1920 - 440 = 1480. In narrowArea a width of 300 cannot hold 440, and the left edge wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, HudPlacement,
    testing::Values(
        // Room above: the panel overlaps the pet's frame by 24, centred on it.
        PositionRow{"above", {800, 500, 360, 360}, kArea, {760, 274}},
        // Exactly room above: y equals the work area's top.
        PositionRow{"justFitsAbove", {800, 256, 360, 360}, kArea, {760, 30}},
        // Less than 226 below the work area's top: 6 under the pet's frame.
        PositionRow{"belowWithAGap", {800, 255, 200, 200}, kArea, {680, 461}},
        // Below, but never lower than the work area's bottom minus 250.
        PositionRow{"belowClampedToBottom", {800, 100, 360, 900}, kArea, {760, 790}},
        PositionRow{"leftEdge", {-50, 500, 200, 200}, kArea, {0, 274}},
        PositionRow{"rightEdge", {1800, 500, 200, 200}, kArea, {1480, 274}},
        PositionRow{"narrowArea", {100, 500, 200, 200}, {40, 0, 300, 800}, {40, 274}},
        PositionRow{"secondDisplay", {2500, 400, 270, 270}, {1920, 0, 1280, 1024}, {2415, 174}}),
    [](const testing::TestParamInfo<PositionRow>& info) { return info.param.name; });

TEST(HudPlacement, CoveredRectHoldsPetAndPanel) {
    // The result is the union of both rectangles: the pet ends at 860, and 860 - 274 gives the
    // height 586. In the second case the panel lies below and ends at 461 + 250 = 711, so the
    // height is 711 - 255 = 456.
    EXPECT_EQ(hudCoveredRect({800, 500, 360, 360}, kArea), (Rect{760, 274, 440, 586}));
    EXPECT_EQ(hudCoveredRect({800, 255, 200, 200}, kArea), (Rect{680, 255, 440, 456}));
    // The pet's frame grown by 440 on each side: 100 + 2 * 440 = 980 wide.
    EXPECT_EQ(hudFallbackWorkArea({10, 20, 100, 200}), (Rect{-430, -420, 980, 1080}));
}

TEST(HudButtonFaces, LabelsAndIcons) {
    EXPECT_EQ(hudButtonLabel("stand"), "站立");
    EXPECT_EQ(hudButtonLabel("walk"), "行走");
    EXPECT_EQ(hudButtonLabel("feed"), "喂食");
    EXPECT_EQ(hudButtonLabel("play"), "玩耍");
    EXPECT_EQ(hudButtonLabel("lick_paw"), "舔爪子");
    // An action without a label shows its own key, and one without an icon gets auto_awesome.
    EXPECT_EQ(hudButtonLabel("moonwalk"), "moonwalk");
    EXPECT_EQ(hudIconFor("stand"), "pets");
    EXPECT_EQ(hudIconFor("pet_head"), "front_hand");
    EXPECT_EQ(hudIconFor("moonwalk"), "auto_awesome");
}

}  // namespace
}  // namespace kibbo
