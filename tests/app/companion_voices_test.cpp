/*
 * Checks how a pet's voice is chosen, stored and played, using a real store and recordings on disk
 * with a fake stage and player. A choice goes through CompanionVoices into the store's file and,
 * if it changed anything, to the hook that fills the list of changes. Speaking stops the line
 * before, then looks for a recording of the current choice, and the player's list of calls shows
 * whether one was found.
 */
#include "app/pet_window/companion_voices.h"

#include "companion_fakes.h"
#include "core/async/manual_loop.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {
namespace {

using test::FakeStage;
using test::FakeVoicePlayer;
using test::fileContent;
using test::ScriptedRandom;
using test::TempDir;
using Lines = std::vector<std::string>;

class CompanionVoicesTest : public ::testing::Test {
  protected:
    // Runs after the fields are built, so the voices object already exists when the pet is shown.
    // The recordings hold dummy text, since the fake player keeps only the path.
    CompanionVoicesTest() {
        // "soft" has two lines for "feed"; "quiet" is offered but has no recordings.
        for (const char* line : {"soft/feed-1.wav", "soft/feed-2.wav", "soft/play-1.wav"}) {
            const std::string path = _pets / (std::string("cat/voices/") + line);
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            test::writeFile(path, "RIFF");
        }
        _stage.show(pet("cat"));
    }

    PetPtr pet(const std::string& id) const {
        auto p = std::make_shared<Pet>();
        p->id = id;
        p->dir = _pets / id;
        p->actions = {"stand", "feed", "play"};
        // Both voices are offered for any id, but only the cat has recordings, and only for
        // "soft".
        p->voices = {{"soft", "柔和"}, {"quiet", "安静"}};
        return p;
    }
    std::string line(const std::string& name) const { return _pets / ("cat/voices/soft/" + name); }

    ManualLoop _loop;
    TempDir _pets;
    TempDir _data;
    VoiceStore _store{_data.path()};
    FakeStage _stage;
    FakeVoicePlayer _player;
    ScriptedRandom _random;
    std::vector<std::pair<std::string, std::string>> _changes;
    // Declared last because it uses the stage, store and player, and its hook writes to the list
    // above. The random source may be a copy: it still draws from the queue the tests fill.
    CompanionVoices _voices{_stage, _store, _player,
                            [this](std::string petId, std::string voice) {
                                _changes.emplace_back(std::move(petId), std::move(voice));
                            },
                            RandomSource(_random)};
};

TEST_F(CompanionVoicesTest, APetIsSilentUntilItsVoiceIsChosen) {
    EXPECT_EQ(_voices.currentVoice(), std::nullopt);
    EXPECT_EQ(_voices.availableVoices().size(), 2u);
    _voices.speak(*_stage.pet, "feed");
    EXPECT_EQ(_player.calls, Lines{"stop"});

    _voices.chooseVoice("soft");
    EXPECT_EQ(_voices.currentVoice(), "soft");
    EXPECT_EQ(fileContent(_store.file()), R"({"cat":"soft"})");
    // Index 1 means "feed-2" only if the recordings are taken in the order of their names.
    _random.values->push_back(1);  // the second of the two "feed" lines
    _voices.speak(*_stage.pet, "feed");
    EXPECT_EQ(_player.plays(), Lines{line("feed-2.wav")});
}

TEST_F(CompanionVoicesTest, TheChangedHookHearsOnlyChanges) {
    _voices.chooseVoiceFor("cat", "soft");
    // Deleting the file tells the two effects apart: choosing the same voice again restores the
    // file, yet adds no second entry to the changes.
    std::filesystem::remove(_store.file());
    _voices.chooseVoiceFor("cat", "soft");
    EXPECT_EQ(fileContent(_store.file()), R"({"cat":"soft"})") << "written again all the same";
    _voices.chooseVoiceFor("cat", std::nullopt);
    EXPECT_EQ(_changes,
              (std::vector<std::pair<std::string, std::string>>{{"cat", "soft"}, {"cat", "off"}}));
}

TEST_F(CompanionVoicesTest, MutingWritesOffAndStopsOnlyTheCurrentPetsLine) {
    _voices.chooseVoice("soft");
    _player.calls.clear();
    _voices.chooseVoiceFor("dog", std::nullopt);
    EXPECT_TRUE(_player.calls.empty()) << "another pet's mute stops nothing";
    _voices.chooseVoice(std::nullopt);
    EXPECT_EQ(_player.calls, Lines{"stop"});
    // The dog was stored first but the cat stands first in the file, so the keys are written in
    // sorted order.
    EXPECT_EQ(fileContent(_store.file()), R"({"cat":"off","dog":"off"})");
    EXPECT_EQ(_voices.currentVoice(), std::nullopt);
}

struct Silent {
    std::string name;
    // Empty means that nothing is stored at all, which is a different state from a stored "off",
    // though both are silent.
    std::optional<std::string> stored;
    std::string key;
};

class CompanionVoicesSilence : public CompanionVoicesTest,
                               public ::testing::WithParamInterface<Silent> {};

TEST_P(CompanionVoicesSilence, SaysNothingAndStopsTheLineBefore) {
    if (GetParam().stored) {
        // Written straight to the store, which leaves the player's list empty and lets a case keep
        // a voice the pet does not offer, such as "gone".
        _store.choose("cat", *GetParam().stored);
    }
    _voices.speak(*_stage.pet, GetParam().key);
    EXPECT_EQ(_player.calls, Lines{"stop"});
}

// Each case breaks a different step: no choice, a mute, an unknown voice, a voice without files,
// and a voice with files but none for this action.
INSTANTIATE_TEST_SUITE_P(Cases, CompanionVoicesSilence,
                         ::testing::Values(Silent{"NeverChosen", std::nullopt, "feed"},
                                           Silent{"Muted", "off", "feed"},
                                           Silent{"AVoiceThePackageNoLongerOffers", "gone", "feed"},
                                           Silent{"AVoiceWithoutRecordings", "quiet", "feed"},
                                           Silent{"NoLineForTheAction", "soft", "stand"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CompanionVoicesTest, WithoutAPetThereIsNoVoiceToChoose) {
    // With no current pet there is no id to store a choice under, so the call must leave the store
    // empty.
    _stage.show(nullptr);
    _voices.chooseVoice("soft");
    EXPECT_TRUE(_store.all().empty());
    EXPECT_TRUE(_voices.availableVoices().empty());
    EXPECT_EQ(_voices.currentVoice(), std::nullopt);
}

TEST_F(CompanionVoicesTest, AfterShutDownChoicesAreRefused) {
    _voices.shutDown();
    EXPECT_EQ(_player.calls, Lines{"stop"});
    // The pet is named and the voice is valid, so only the shutdown can be what keeps the store
    // and the hook untouched.
    _voices.chooseVoiceFor("cat", "soft");
    EXPECT_EQ(_store.choice("cat"), std::nullopt);
    EXPECT_TRUE(_changes.empty());
}

}  // namespace
}  // namespace kibbo
