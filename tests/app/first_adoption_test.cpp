// A first start, across both windows: the pet window's controller and bridge on one
// end of "kibbo/pet", the library window's bridge and model on the other, no service.

#include "app/main_window/main_window_bridge.h"
#include "app/main_window/main_window_model.h"
#include "app/pet_window/pet_window_bridge.h"
#include "app/pet_window/pet_window_controller.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/pet_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// Each play finishes at once and is noted as the file plus "loop" or "once". The callback is
// dropped, so nothing is ever reported back from a clip.
class RecordingPlayer : public ClipPlayer {
  public:
    std::vector<std::string> plays;
    Future<void> play(std::string preparedFile, bool loop, std::function<void()>) override {
        plays.push_back(preparedFile + (loop ? " loop" : " once"));
        return readyFuture();
    }
};

class FirstAdoption : public testing::Test {
  public:
    FirstAdoption() {
        // A cat and a dog for the pets group and a girl for the people group. Each has "stand" as
        // its only action, so adopting one needs a single clip prepared.
        for (auto [id, species] :
             {std::pair{"builtin-ragdoll", "cat"}, std::pair{"builtin-shiba", "dog"},
              std::pair{"builtin-vemira", "girl"}}) {
            const std::string folder = builtin / id;
            std::filesystem::create_directories(folder);
            test::writeFile(folder + "/pet.json",
                            std::string(R"({"schema":1,"id":")") + id +
                                R"(","name":"N","species":")" + species +
                                R"(","origin":"builtin","cover":"cover.png","actions":["stand"]})");
            test::writeFile(folder + "/cover.png", "");
            // Empty files are enough: no video is decoded here, but a missing clip makes an
            // adoption fail.
            test::writeFile(folder + "/stand.mp4", "");
        }
    }

    // The matte cache: each preparation waits for the test.
    Future<std::string> prepare(std::string clip) {
        // The map keeps a copy of the promise that shares its state with the one behind the
        // returned future, so a test that completes the entry wakes the controller.
        Promise<std::string> done;
        preparations.emplace(clip, done);
        return done.future();
    }

    // Asks the library window's model, so it tells what a card there would show. A pet the model
    // does not know counts as incomplete.
    CardStatus statusOf(const std::string& id) {
        PetPtr pet = model.petById(id);
        return cardStatusFor(pet && pet->isComplete(), id, model.state());
    }

    ManualLoop loop;
    LogCapture log;
    test::TempDir builtin;
    test::TempDir data;
    std::map<std::string, Promise<std::string>> preparations;

    // The pet window.
    WindowChannelRegistry registry;
    // Both windows scan the same two folders through a library of their own, this one and
    // `libraryScan`; the objects are not shared, only the files.
    PetLibrary petLibrary{builtin.path(), data / "pets"};
    SettingsStore settings{data.path()};
    RecordingPlayer player;
    std::unique_ptr<PetWindowBridge> petBridge;
    // Controller and bridge need each other: the controller pushes its state through the bridge,
    // and the bridge calls the controller to adopt. The bridge is therefore a pointer filled in
    // later, and a state pushed before that is simply dropped.
    PetWindowController controller{petLibrary,
                                   settings,
                                   [this](std::string clip) { return prepare(std::move(clip)); },
                                   player,
                                   [](const std::string&, bool) {},
                                   [this](LibraryState state) {
                                       return petBridge ? petBridge->pushState(state)
                                                        : readyFuture();
                                   }};
    // Both ends use the same registry and channel name and differ in their id, which is how
    // messages get from one window to the other.
    WindowChannelTransport petEnd{registry, pet_channel::kName, "pet"};
    NoAccount account;

    // The library window.
    WindowChannelTransport libraryEnd{registry, pet_channel::kName, "library"};
    MainWindowBridge libraryBridge{libraryEnd};
    PetLibrary libraryScan{builtin.path(), data / "pets"};
    NoCatalog catalog;
    NoCustomRequests requests;
    MainWindowModel model{libraryBridge, [this] { return libraryScan.scan(); }, catalog, requests};

    void SetUp() override {
        petBridge = std::make_unique<PetWindowBridge>(
            petEnd, account,
            PetWindowBridge::Services{
                .adopt = [this](std::string id) { return controller.adopt(std::move(id)); },
                .state = [this] { return controller.state(); },
                .voiceChoices = [] { return std::vector<std::pair<std::string, std::string>>{}; },
                .chooseVoice = [](std::string, std::optional<std::string>) {},
                .libraryClosing = [] { return readyFuture(); },
                .quit = [] {},
                .runCustom = nullptr,
                .downloadCharacter = nullptr,
            });
        // Started before boot, so the bridge is already in place for a state pushed while booting.
        petBridge->start();
        Future<void> booted = controller.boot();
        loop.flush();
        // Rethrows a failed boot, so a test does not go on with a half-started controller.
        booted.value();
    }
};

TEST_F(FirstAdoption, TheCatGoesFromItsCardToTheDesktop) {
    ASSERT_EQ(controller.currentPet(), nullptr) << "a first start has no pet";
    Future<void> started = model.start();
    loop.flush();
    started.value();

    // Only the built-in pets: the discover page of the pets group.
    std::vector<std::string> cards;
    for (const PlazaEntry& entry : model.plazaPets()) {
        // std::get throws if the entry is of another kind, so this also proves that the page holds
        // installed pets only.
        cards.push_back(std::get<InstalledEntry>(entry).pet->id);
    }
    EXPECT_EQ(cards, (std::vector<std::string>{"builtin-ragdoll", "builtin-shiba"}));
    EXPECT_EQ(statusOf("builtin-ragdoll"), CardStatus::adoptable);

    Future<void> adoption = model.adopt("builtin-ragdoll");
    loop.flush();
    // The adoption hangs on the clip's preparation, and the library window already knows of it
    // through the pushed state.
    EXPECT_EQ(statusOf("builtin-ragdoll"), CardStatus::preparing);
    ASSERT_EQ(preparations.size(), 1u);

    // Stands for the finished preparation: the returned path is the clip's own with ".kibmat"
    // added, and that is the file the player must be given.
    preparations.begin()->second.complete(preparations.begin()->first + ".kibmat");
    loop.flush();
    EXPECT_EQ(statusOf("builtin-ragdoll"), CardStatus::companion);
    EXPECT_EQ(statusOf("builtin-shiba"), CardStatus::adoptable);
    ASSERT_NE(controller.currentPet(), nullptr);
    EXPECT_EQ(controller.currentPet()->id, "builtin-ragdoll");
    EXPECT_EQ(player.plays,
              std::vector<std::string>{builtin / "builtin-ragdoll/stand.mp4.kibmat loop"});
    EXPECT_TRUE(adoption.isReady());
    adoption.value();
    // No message is waiting, so the adoption raised nothing to tell the user.
    EXPECT_EQ(model.takeMessage(), std::nullopt);
    EXPECT_EQ(model.minePets().size(), 1u);
}

TEST_F(FirstAdoption, ARefusedAdoptionSaysSoWithoutWaiting) {
    Future<void> started = model.start();
    loop.flush();
    started.value();
    // Removed after the model has started, so its list still offers the pet and the adoption is
    // really attempted.
    std::filesystem::remove(builtin / "builtin-shiba/stand.mp4");
    Future<void> adoption = model.adopt("builtin-shiba");
    loop.flush();
    ASSERT_TRUE(adoption.isReady()) << "no 3 s wait for an acknowledgement";
    EXPECT_EQ(model.takeMessage(), "素材缺失");
}

TEST_F(FirstAdoption, SwitchingToAPersonWorksTheSameWay) {
    Future<void> started = model.start();
    loop.flush();
    started.value();
    model.setGroup(Group::people);
    // The group switch leaves only the girl on the page.
    ASSERT_EQ(model.plazaPets().size(), 1u);
    for (const std::string id : {"builtin-ragdoll", "builtin-vemira"}) {
        Future<void> adoption = model.adopt(id);
        loop.flush();
        EXPECT_EQ(statusOf(id), CardStatus::preparing);
        // In the second round the map also holds the ragdoll's promise from the first, so that one
        // is completed again and this must have no effect.
        for (auto& [clip, done] : preparations) {
            done.complete(clip + ".kibmat");
        }
        loop.flush();
        adoption.value();
        EXPECT_EQ(statusOf(id), CardStatus::companion);
    }
    // The pet that was left is not offered for adoption again: having been adopted once, it can be
    // switched back to.
    EXPECT_EQ(statusOf("builtin-ragdoll"), CardStatus::switchable);
}

}  // namespace
}  // namespace kibbo
