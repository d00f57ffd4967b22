/*
 * Checks how the main window's model is turned into a library screen: cards, voices, mascot and
 * rows of custom requests, plus the status text of a single request. Fakes for the window link,
 * the catalog and the request list feed the model, and ModelLibrarySource reads the model into a
 * LibraryScreen. A test fills the fakes, calls start(), and runs the loop after a change that
 * arrives through it. It then takes a new screen, since one taken earlier keeps its old values.
 */
#include "app/main_window/main_window_model.h"
#include "core/async/manual_loop.h"
#include "core/async/unawaited.h"
#include "platform/fake_pet_window_link.h"
#include "platform/qt_test_support.h"
#include "ui/library/model_library_source.h"
#include "ui/library/request_status.h"

#include <gtest/gtest.h>

namespace kibbo::ui {
namespace {

// One character in the cache, its card picture on disk only when the test says so.
class OneCharacter : public NoCatalog {
  public:
    // Cache and fetch give the same character, so it does not matter which of the two the model
    // has read.
    std::optional<std::vector<PaidCharacter>> loadCached() override {
        return std::vector<PaidCharacter>{character};
    }
    Future<std::vector<PaidCharacter>> fetch() override {
        return readyFuture(std::vector<PaidCharacter>{character});
    }
    // Reads the field at each call and ignores the id, so a test can make the picture appear
    // midway.
    std::optional<std::string> cardFile(const std::string&) const override { return card; }

    // Four tags, one more than the card takes over: only a, b and c reach the pet.
    PaidCharacter character{"mochi", "麻薯",    Species::cat, "软软的", {"a", "b", "c", "d"},
                            {},      {"stand"}, std::nullopt};
    std::optional<std::string> card;
};

class ListedRequests : public CustomRequestSource {
  public:
    // Answers at once with what the field holds at the time of the call, so a test fills it before
    // the model asks.
    Future<std::vector<CustomRequestInfo>> list() override { return readyFuture(requests); }
    std::vector<CustomRequestInfo> requests;
};

// A pet in memory only, with a dir that does not exist. That is enough here, as the tests compare
// paths and not pictures.
PetPtr pet(std::string id, Species species, std::optional<std::string> card = std::nullopt,
           std::vector<PetVoice> voices = {}) {
    auto p = std::make_shared<Pet>();
    p->id = std::move(id);
    // Taken from p->id, because the parameter has been moved from by now.
    p->name = p->id;
    p->species = species;
    p->dir = "/nonexistent/" + p->id;
    p->cover = "cover.png";
    p->actions = {"stand"};
    p->card = std::move(card);
    p->voices = std::move(voices);
    return p;
}

class ModelSourceTest : public testing::Test {
  protected:
    void start() {
        // The future is not awaited and its work happens on the loop, which must run before a
        // screen is read. What the fakes should answer at startup has to be set before this call.
        unawaited(model.start(), "test", "start failed: ");
        loop.runUntilIdle(std::chrono::seconds(1));
    }

    ManualLoop loop;
    test::FakePetWindowLink link;
    OneCharacter catalog;
    ListedRequests requests;
    // One pet and one person, so each group has its own mascot; only the ragdoll has voices.
    std::vector<PetPtr> pets = {pet("builtin-ragdoll", Species::cat, std::string("card.jpg"),
                                    {{"soft", "软萌"}, {"calm", "沉稳"}}),
                                pet("builtin-vemira", Species::girl, std::string("card.jpg"))};
    // The lambda returns the present value of pets at each scan, so a test can swap the list and
    // trigger another scan. The model refers to members declared above it, which therefore outlive
    // it.
    MainWindowModel model{link, [this] { return pets; }, catalog, requests};
    ModelLibrarySource source{model};
};

TEST_F(ModelSourceTest, ACatalogCharacterToDownloadIsAStandInCardWithoutPictureOrVoices) {
    start();
    const LibraryScreen screen = source.screen();
    // Three characters are known, but builtin-vemira is a girl and stays out while the pets group
    // is showing.
    ASSERT_EQ(screen.plaza.size(), 2u);  // the ragdoll, then the catalog's cat
    const PetCardInput& remote = screen.plaza[1];
    // The catalog id gets a paid- prefix here, while the download further down goes out under the
    // bare id mochi.
    EXPECT_EQ(remote.pet->id, "paid-mochi");
    EXPECT_EQ(remote.pet->origin, PetOrigin::paid);
    EXPECT_EQ(remote.pet->tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(remote.pet->cardFile(), std::nullopt);
    EXPECT_TRUE(remote.stillToDownload());
    EXPECT_EQ(remote.button().label.toStdString(), "下载");

    // Its card picture counts once the file is there; a download shows 0 % at first.
    catalog.card = "/cache/cards/mochi.jpg";
    source.actions().card.download(remote.pet);
    // The fake download stays open until it is completed below, which holds the card at 0 % for
    // the checks.
    loop.flush();
    const PetCardInput downloading = source.screen().plaza[1];
    EXPECT_EQ(downloading.pet->cardFile(), std::optional<std::string>("/cache/cards/mochi.jpg"));
    EXPECT_EQ(downloading.button().label.toStdString(), "下载中 0%");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"downloadCharacter mochi"}));
    // Ends the open download and lets the loop work off what follows before the fixture is torn
    // down.
    link.download.complete(false);
    loop.runUntilIdle(std::chrono::seconds(1));
}

// The stored choice is checked against the pet's own voices, soft and calm. An id that matches
// neither gives no voice, just as kVoiceOff does, so the screen does not tell these two cases
// apart.
TEST_F(ModelSourceTest, AVoiceShowsOnlyWhenThePetStillHasIt) {
    link.voiceMap = VoiceMap{{"builtin-ragdoll", "calm"}};
    start();
    EXPECT_EQ(source.screen().plaza[0].voiceId, std::optional<std::string>("calm"));
    link.voices().add(VoiceMap{{"builtin-ragdoll", "gone"}});
    // The new map reaches the model through the loop, so it has to be flushed before the screen is
    // read.
    loop.flush();
    EXPECT_EQ(source.screen().plaza[0].voiceId, std::nullopt);
    link.voices().add(VoiceMap{{"builtin-ragdoll", kVoiceOff}});
    loop.flush();
    EXPECT_EQ(source.screen().plaza[0].voiceId, std::nullopt);
}

TEST_F(ModelSourceTest, TheMascotIsThePetsCoverOrThePeoplesCardInACircle) {
    start();
    LibraryScreen screen = source.screen();
    EXPECT_EQ(screen.mascotPath.toStdString(), "/nonexistent/builtin-ragdoll/cover.png");
    EXPECT_FALSE(screen.mascotRound);
    // Takes effect without running the loop; only a new screen is needed to see it.
    model.setGroup(Group::people);
    screen = source.screen();
    EXPECT_EQ(screen.mascotPath.toStdString(), "/nonexistent/builtin-vemira/card.jpg");
    EXPECT_TRUE(screen.mascotRound);

    // The people group is still selected, and neither pet that gave a picture above is in the new
    // list.
    pets = {pet("builtin-shiba", Species::dog)};
    // What the ready pet contains does not matter here; its arrival makes the model call the
    // lambda again.
    link.readyPets().add({ReadyPet{"custom-x", "x"}});  // rescans
    loop.runUntilIdle(std::chrono::seconds(1));
    EXPECT_TRUE(source.screen().mascotPath.isEmpty());  // no mascot without the pet
}

TEST_F(ModelSourceTest, RequestRowsCarrySpeciesPlanAndStatus) {
    link.account = AccountView{};
    link.account->phoneMasked = "138****0000";
    CustomRequestInfo first;
    first.id = 1;
    first.name = "小白";
    first.species = Species::cat;
    first.status = CustomStatus::generating;
    first.planName = "标准版";
    first.stage = "video";
    first.stageDone = 2;
    first.stageTotal = 5;
    first.coverUrl = "https://example.invalid/cover.jpg";
    // Starts as a copy, so it keeps stage video with 2 of 5; the fields set below are the
    // differences under test.
    CustomRequestInfo second = first;
    second.id = 2;
    second.name = "阿黄";
    second.species = Species::dog;
    second.status = CustomStatus::failed;
    second.planName.reset();
    second.coverUrl = "/tmp/cover.jpg";
    requests.requests = {first, second};
    start();
    // Switches to the tab with the requests, then lets the loop deliver them before the screen is
    // taken.
    model.setTab(1);
    loop.runUntilIdle(std::chrono::seconds(1));

    const LibraryScreen screen = source.screen();
    ASSERT_EQ(screen.customs.size(), 2u);
    // Species and plan are joined by a dot; without a plan name, as in the second row, the species
    // stands alone.
    EXPECT_EQ(screen.customs[0].subtitle.toStdString(), "猫咪 · 标准版");
    EXPECT_EQ(screen.customs[0].status.toStdString(), "生成中（动作 2/5）");
    EXPECT_FALSE(screen.customs[0].failed);
    EXPECT_TRUE(screen.customs[0].coverPath.isEmpty());  // not a picture on this machine
    EXPECT_EQ(screen.customs[1].subtitle.toStdString(), "狗狗");
    EXPECT_TRUE(screen.customs[1].failed);
    EXPECT_EQ(screen.customs[1].coverPath.toStdString(), "/tmp/cover.jpg");
}

// One request state and the text expected for it; the optional fields are progress details a
// request may lack.
struct StatusRow {
    // Becomes the suffix of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    CustomStatus status;
    std::optional<std::string> stage;
    std::optional<std::int64_t> done;
    std::optional<std::int64_t> total;
    const char* text;
};

class RequestStatusText : public testing::TestWithParam<StatusRow> {};

TEST_P(RequestStatusText, Reads) {
    CustomRequestInfo request;
    request.status = GetParam().status;
    request.stage = GetParam().stage;
    request.stageDone = GetParam().done;
    request.stageTotal = GetParam().total;
    EXPECT_EQ(requestStatusText(request), GetParam().text);
}

// Progress shows while generating, given a known stage and a total. The count is kept between 0
// and the total: refs with 5 of 3 reads 3/3, and video with -2 of 5 reads 0/5. Without a total, or
// with the stage "other", the plain 生成中 remains. The delivered row carries video 5 of 5 and still
// reads just 已完成, as its status alone decides.
INSTANTIATE_TEST_SUITE_P(
    Rows, RequestStatusText,
    testing::Values(
        StatusRow{"refsClampedToTotal", CustomStatus::generating, "refs", 5, 3,
                  "生成中（参考图 3/3）"},
        StatusRow{"video", CustomStatus::generating, "video", 1, 5, "生成中（动作 1/5）"},
        StatusRow{"negativeDoneIsZero", CustomStatus::generating, "video", -2, 5,
                  "生成中（动作 0/5）"},
        StatusRow{"noTotal", CustomStatus::generating, "refs", 1, std::nullopt, "生成中"},
        StatusRow{"unknownStage", CustomStatus::generating, "other", 1, 5, "生成中"},
        StatusRow{"failed", CustomStatus::failed, std::nullopt, std::nullopt, std::nullopt,
                  "生成失败（我们会联系你处理或退款）"},
        StatusRow{"paid", CustomStatus::paid, std::nullopt, std::nullopt, std::nullopt, "待生成"},
        StatusRow{"review", CustomStatus::review, std::nullopt, std::nullopt, std::nullopt,
                  "审核中"},
        StatusRow{"delivered", CustomStatus::delivered, "video", 5, 5, "已完成"},
        StatusRow{"refunded", CustomStatus::refunded, std::nullopt, std::nullopt, std::nullopt,
                  "已退款"}),
    [](const testing::TestParamInfo<StatusRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kibbo::ui
