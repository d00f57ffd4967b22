/*
 * Checks a pet card from the rule that picks its button up to the grid that lays out many cards.
 * cardButtonFor() and petGridMetrics() are tested as plain functions over values, the widgets by
 * setting an input and reading back texts, sizes and recorded calls. The grid tests build on the
 * metrics: columns and card size follow from the grid's width and from whether a card shows a
 * voice line. One test shows its grid; the others query widgets that stay hidden.
 */
#include "platform/qt_test_support.h"
#include "ui/library/card_button.h"
#include "ui/library/pet_card.h"
#include "ui/library/pet_grid.h"
#include "ui/library/picture_view.h"
#include "ui/library/theme_button.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace kibbo::ui {
namespace {

using Action = CardButton::Action;

// A case name and four inputs to cardButtonFor(), then the four properties expected of the button.
struct ButtonRow {
    const char* name;
    // Empty for a pet without a catalog state, where the status alone decides.
    std::optional<CardCatalogState> catalog;
    CardStatus status;
    // A fraction from 0 to 1, shown as a whole percentage while downloading.
    double progress;
    // Chooses the pronoun in the adopt and switch labels: 它 in the rows for dog and other, TA in
    // those for girl, boy and anime.
    Species species;
    const char* label;
    bool enabled;
    bool spinner;
    Action action;
};

class CardButtonTable : public testing::TestWithParam<ButtonRow> {};

TEST_P(CardButtonTable, FirstRuleThatApplies) {
    const ButtonRow& row = GetParam();
    const CardButton button = cardButtonFor(row.catalog, row.status, row.progress, row.species);
    EXPECT_EQ(button.label.toStdString(), row.label);
    EXPECT_EQ(button.enabled, row.enabled);
    EXPECT_EQ(button.spinner, row.spinner);
    EXPECT_EQ(button.action, row.action);
}

constexpr auto kAvailable = CardCatalogState::available;
constexpr auto kDownloading = CardCatalogState::downloading;
constexpr auto kInstalled = CardCatalogState::installed;

// Available and downloading override the status, so a missing pet can still offer 下载 and an
// adoptable one shows its progress; installed, or no catalog state, leaves the choice to the
// status. Percentages are rounded: 0.426 is 42.6 and reads 43%, while 0.995 is 99.5 and reads 100%
// with the button still disabled. Of all the rows only preparing has a spinner, and each disabled
// button carries Action::none.
INSTANTIATE_TEST_SUITE_P(
    Rows, CardButtonTable,
    testing::Values(
        // A catalog state decides before any status.
        ButtonRow{"available", kAvailable, CardStatus::missing, 0, Species::cat, "下载", true,
                  false, Action::download},
        ButtonRow{"downloadingBeforeAnyReport", kDownloading, CardStatus::missing, 0, Species::cat,
                  "下载中 0%", false, false, Action::none},
        ButtonRow{"downloadingRoundsToNearest", kDownloading, CardStatus::adoptable, 0.426,
                  Species::girl, "下载中 43%", false, false, Action::none},
        ButtonRow{"downloadingHalfRoundsUp", kDownloading, CardStatus::adoptable, 0.995,
                  Species::dog, "下载中 100%", false, false, Action::none},
        ButtonRow{"installedFallsToStatus", kInstalled, CardStatus::adoptable, 0, Species::boy,
                  "带TA回家", true, false, Action::adopt},
        ButtonRow{"missing", std::nullopt, CardStatus::missing, 0, Species::dog, "素材缺失", false,
                  false, Action::none},
        ButtonRow{"preparing", std::nullopt, CardStatus::preparing, 0, Species::cat, "正在准备…",
                  false, true, Action::none},
        ButtonRow{"companion", std::nullopt, CardStatus::companion, 0, Species::cat, "陪伴中",
                  false, false, Action::none},
        ButtonRow{"switchablePet", std::nullopt, CardStatus::switchable, 0, Species::other,
                  "换它陪我", true, false, Action::adopt},
        ButtonRow{"switchablePerson", std::nullopt, CardStatus::switchable, 0, Species::anime,
                  "换TA陪我", true, false, Action::adopt},
        ButtonRow{"adoptablePet", std::nullopt, CardStatus::adoptable, 0, Species::dog, "带它回家",
                  true, false, Action::adopt},
        ButtonRow{"adoptablePerson", std::nullopt, CardStatus::adoptable, 0, Species::girl,
                  "带TA回家", true, false, Action::adopt}),
    [](const testing::TestParamInfo<ButtonRow>& info) { return std::string(info.param.name); });

struct ColumnRow {
    int width;
    int columns;
};

TEST(PetGridMetrics, ColumnsAreTheWidthOver220ClampedToTwoToSix) {
    // Whole-number division by 220, then the clamp: 659 / 220 gives 2, 660 / 220 gives 3, 1320 /
    // 220 just reaches the cap of 6, and 5000 / 220 gives 22 and is cut back to it. Width 0
    // divides to 0 and is raised to 2.
    const ColumnRow rows[] = {{0, 2},   {300, 2},  {500, 2},  {659, 2},  {660, 3},
                              {900, 4}, {1319, 5}, {1320, 6}, {2000, 6}, {5000, 6}};
    for (const ColumnRow& row : rows) {
        // Adds the width to a failure message, since all rows share the same checks.
        SCOPED_TRACE(row.width);
        const PetGridMetrics m = petGridMetrics(row.width, false);
        EXPECT_EQ(m.columns, row.columns);
        // The cards and their gaps fill no more than the width given.
        if (row.width >= 2 * kGridColumnWidth) {
            // A narrower grid is held at two columns by the lower clamp, so the fit is not
            // required of it.
            EXPECT_LE(m.columns * m.cardWidth + (m.columns - 1) * kGridGap, row.width);
            // Card widths are whole pixels, so the division may leave a remainder, but one smaller
            // than the number of columns: with four columns at most 3 pixels stay unused.
            EXPECT_GT(m.columns * m.cardWidth + (m.columns - 1) * kGridGap, row.width - m.columns);
        }
    }
}

TEST(PetGridMetrics, PhotoIs115TimesAsWideAsHighAndAVoiceLineAddsThirty) {
    const PetGridMetrics plain = petGridMetrics(900, false);
    const PetGridMetrics voiced = petGridMetrics(900, true);
    // Width and height are whole pixels, so the ratio can only be met within a tolerance.
    EXPECT_NEAR(plain.cardWidth / static_cast<double>(plain.photoHeight), 1.15, 0.01);
    EXPECT_EQ(voiced.cardHeight - plain.cardHeight, 30);
    EXPECT_EQ(plain.heightFor(0), 0);
    // At 900 wide there are four columns: four cards make one row and a fifth opens a second. The
    // gap counts only between rows, so a single row has none.
    EXPECT_EQ(plain.heightFor(4), plain.cardHeight);
    EXPECT_EQ(plain.heightFor(5), 2 * plain.cardHeight + kGridGap);
    // Indexes count from zero, and 5 = 1 * 4 + 1: second column, second row, hence one card and
    // one gap in from the left and from the top.
    EXPECT_EQ(plain.xOf(5), plain.cardWidth + kGridGap);
    EXPECT_EQ(plain.yOf(5), plain.cardHeight + kGridGap);
}

// The cover path points at a file that does not exist; the tests read which path a card would
// show, not its pixels.
PetPtr makePet(std::string id, Species species, std::vector<PetVoice> voices = {},
               std::vector<std::string> tags = {}) {
    auto pet = std::make_shared<Pet>();
    pet->id = std::move(id);
    // The parameter has been moved from by now, so name and dir are built from the pet's own id.
    pet->name = "Name of " + pet->id;
    pet->species = species;
    pet->blurb = "a blurb";
    pet->dir = "/nonexistent/" + pet->id;
    pet->cover = "cover.png";
    pet->actions = {"stand"};
    pet->voices = std::move(voices);
    pet->tags = std::move(tags);
    return pet;
}

// Fields not set here, such as the chosen voice, keep their defaults.
PetCardInput cardFor(PetPtr pet, CardStatus status,
                     std::optional<CardCatalogState> catalog = std::nullopt) {
    PetCardInput input;
    input.pet = std::move(pet);
    input.status = status;
    input.catalog = catalog;
    return input;
}

TEST(PetGrid, EveryCardIsEquallyHighAndAVoiceLineAnywhereRaisesThemAll) {
    PetGrid grid({});
    // The width is what counts: 900 gives four columns, so two or three cards stay in one row and
    // the height for this width equals one card's.
    grid.resize(900, 10);
    grid.setCards({cardFor(makePet("a", Species::cat), CardStatus::adoptable),
                   cardFor(makePet("b", Species::dog), CardStatus::adoptable)});
    const int plain = grid.card(0)->height();
    EXPECT_EQ(grid.card(1)->height(), plain);
    EXPECT_EQ(grid.heightForWidth(900), plain);

    // One voiced pet among them: every card gets the voice line's row.
    grid.setCards({cardFor(makePet("a", Species::cat), CardStatus::adoptable),
                   cardFor(makePet("b", Species::dog, {{"soft", "软萌"}}), CardStatus::adoptable),
                   cardFor(makePet("c", Species::dog), CardStatus::adoptable)});
    // The cards without a voice, a and c, are raised as well, which keeps the row even.
    for (int i = 0; i < grid.count(); ++i) {
        EXPECT_EQ(grid.card(i)->height(), plain + 30) << i;
    }
    // The grid is never shown here, so isVisible() would be false for both cards; isVisibleTo()
    // asks what would show if the grid did.
    EXPECT_FALSE(grid.card(0)->voiceLine()->isVisibleTo(&grid));
    EXPECT_TRUE(grid.card(1)->voiceLine()->isVisibleTo(&grid));

    // A catalog character still to download shows no voice line, so none raises the grid.
    grid.setCards({cardFor(makePet("paid-x", Species::cat, {{"soft", "软萌"}}),
                           CardStatus::adoptable, CardCatalogState::available)});
    // The pet does have a voice, so it is the catalog state, not an empty list, that drops the
    // line and its 30 pixels.
    EXPECT_EQ(grid.card(0)->height(), plain);
    EXPECT_FALSE(grid.card(0)->voiceLine()->isVisibleTo(&grid));
}

TEST(PetGrid, GrowsTheCardsToFitAndWrapsIntoRows) {
    PetGrid grid({});
    std::vector<PetCardInput> cards;
    for (int i = 0; i < 5; ++i) {
        cards.push_back(
            cardFor(makePet("p" + std::to_string(i), Species::cat), CardStatus::adoptable));
    }
    grid.setCards(cards);
    grid.show();
    // No layout manages this grid, so the test gives it the height that belongs to its width and
    // then lets Qt deliver the resize.
    grid.resize(500, grid.heightForWidth(500));
    test::spinEvents();
    EXPECT_EQ(grid.card(1)->y(), 0);
    EXPECT_GT(grid.card(2)->y(), 0);  // 2 columns: the third card starts row two
    EXPECT_EQ(grid.card(1)->geometry().right(), grid.card(1)->x() + grid.card(1)->width() - 1);
    // QRect::right() is x + width - 1, so the last pixel inside a width of 500 is 499.
    EXPECT_LE(grid.card(1)->geometry().right(), 499);
    grid.resize(2000, grid.heightForWidth(2000));
    test::spinEvents();
    EXPECT_EQ(grid.card(4)->y(), 0);  // 6 columns: one row
}

TEST(PetCard, AnIncompletePackageShowsMissingDisabledAndFaded) {
    PetCard card({});
    // With no catalog state the missing status decides the button, yet the photo keeps the path of
    // the pet's cover.
    card.setInput(cardFor(makePet("a", Species::cat), CardStatus::missing));
    EXPECT_EQ(card.actionButton()->text().toStdString(), "素材缺失");
    EXPECT_FALSE(card.actionButton()->isEnabled());
    EXPECT_EQ(card.photo()->path().toStdString(), "/nonexistent/a/cover.png");

    // A catalog character to download is never faded and shows the paw on beige.
    PetCard remote({});
    // The same status as above, but the catalog state comes first: the button offers the download,
    // and the cover path the pet carries is not used.
    remote.setInput(
        cardFor(makePet("paid-x", Species::cat), CardStatus::missing, CardCatalogState::available));
    EXPECT_EQ(remote.actionButton()->text().toStdString(), "下载");
    EXPECT_TRUE(remote.photo()->path().isEmpty());
}

TEST(PetCard, ButtonsCallTheirActionsAndDisabledOnesNothing) {
    std::vector<std::string> calls;
    PetCardActions actions;
    actions.adopt = [&](const std::string& id) { calls.push_back("adopt " + id); };
    actions.download = [&](const PetPtr& pet) { calls.push_back("download " + pet->id); };
    PetCard card(actions);
    card.resize(220, 320);
    // One card is reused for all three inputs, so each setInput() has to replace the button's
    // action; otherwise the next click would repeat the previous one.
    card.setInput(cardFor(makePet("a", Species::cat), CardStatus::switchable));
    card.actionButton()->click();
    card.setInput(
        cardFor(makePet("paid-x", Species::cat), CardStatus::missing, CardCatalogState::available));
    card.actionButton()->click();
    card.setInput(cardFor(makePet("a", Species::cat), CardStatus::companion));
    // click() on a disabled button does nothing in Qt, so this third click adds no entry.
    card.actionButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"adopt a", "download paid-x"}));
}

TEST(PetCard, PreparingWinsOverCompanionAndShowsASpinner) {
    PetCard card({});
    // All three arguments name pet a, and the card must still come out as preparing, not as the
    // companion.
    const LibraryState state(std::string("a"), {"a"}, std::string("a"));
    card.setInput(cardFor(makePet("a", Species::cat), cardStatusFor(true, "a", state)));
    EXPECT_EQ(card.actionButton()->text().toStdString(), "正在准备…");
    EXPECT_TRUE(card.actionButton()->spinner());
}

TEST(PetCard, TagsShowOrElseTheBlurb) {
    PetCard card({});
    // Tags are joined by a space and win although makePet() also sets a blurb; the second input
    // has no tags and falls back to it.
    card.setInput(cardFor(makePet("a", Species::cat, {}, {"粘人", "安静"}), CardStatus::adoptable));
    EXPECT_EQ(card.tagLine().toStdString(), "粘人 安静");
    card.setInput(cardFor(makePet("a", Species::cat), CardStatus::adoptable));
    EXPECT_EQ(card.tagLine().toStdString(), "a blurb");
}

TEST(VoiceLine, AChoiceThePetNoLongerHasShowsMuteAndTheMenuChecksIt) {
    const std::vector<PetVoice> voices = {{"soft", "软萌"}, {"calm", "沉稳"}};
    VoiceLine line;
    line.setVoices(voices, std::string("calm"));
    EXPECT_EQ(line.text().toStdString(), "声音：沉稳");
    {
        // Built without a parent, so the test owns the menu and must delete it. The inner block
        // does that before the voices are set again.
        std::unique_ptr<QMenu> menu(line.buildMenu(nullptr));
        // Mute plus one entry for each voice. Mute comes first, so voice i sits at entry i + 1,
        // and calm, the second voice, is entry 2.
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[0]->text().toStdString(), "静音");
        EXPECT_FALSE(menu->actions()[0]->isChecked());
        EXPECT_EQ(menu->actions()[1]->text().toStdString(), "软萌");
        EXPECT_TRUE(menu->actions()[2]->isChecked());
    }

    // The id matches neither voice, so the text and the check mark fall back to mute together
    // instead of leaving no entry checked.
    line.setVoices(voices, std::string("gone"));
    EXPECT_EQ(line.text().toStdString(), "声音：静音");
    std::unique_ptr<QMenu> menu(line.buildMenu(nullptr));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isChecked());
}

TEST(VoiceLine, ChoosingAnEntryPassesItsIdOrNoneForMute) {
    std::vector<std::optional<std::string>> chosen;
    PetCardActions actions;
    actions.chooseVoice = [&](const PetPtr&, std::optional<std::string> id) {
        chosen.push_back(std::move(id));
    };
    PetCard card(actions);
    card.setInput(cardFor(makePet("a", Species::cat, {{"soft", "软萌"}}), CardStatus::adoptable));
    // Goes straight to the voice line's handler, so no menu has to open. The card passes the id on
    // to chooseVoice, and mute arrives there as an empty optional, not as a special id.
    card.voiceLine()->onChoose(std::string("soft"));
    card.voiceLine()->onChoose(std::nullopt);
    EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{"soft", std::nullopt}));
}

}  // namespace
}  // namespace kibbo::ui
