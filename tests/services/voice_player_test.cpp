/*
 * Checks CommandLineVoicePlayer with a fake process starter, and findAudioPlayer with folders of
 * small script files. The starter records each start and leaves its promise open until the test
 * calls run() or refuse(), so a test decides in which order lines come up. Fake processes only
 * count their kills, and these counts show which line was stopped. After a start is settled the
 * loop is flushed, so that the player has seen the result before the counts are read.
 */
#include "services/voice_player.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using test::TempDir;
using test::writeFile;

// Its exit future is never completed, so to the player a line goes on until it is killed; kill()
// only counts and ends nothing.
class FakeProcess : public Process {
  public:
    void kill() override { ++kills; }
    Future<int> exited() override { return _exited.future(); }
    int kills = 0;

  private:
    Promise<int> _exited;
};

// Starts nothing: each start waits until the test lets it start or fail.
class FakeStarter : public ProcessStarter {
  public:
    struct Start {
        std::string executable;
        std::vector<std::string> arguments;
        Promise<std::shared_ptr<Process>> started;
        // Made together with the record, so kills() can be asked before the start has been
        // settled.
        std::shared_ptr<FakeProcess> process = std::make_shared<FakeProcess>();
    };

    Future<std::shared_ptr<Process>> start(std::string executable,
                                           std::vector<std::string> arguments) override {
        starts.push_back({std::move(executable), std::move(arguments), {}});
        return starts.back().started.future();
    }
    // at() throws for a start that never happened, which fails the test instead of reading past
    // the end.
    void run(std::size_t i) { starts.at(i).started.complete(starts.at(i).process); }
    void refuse(std::size_t i) {
        starts.at(i).started.fail(std::runtime_error("cannot start " + starts.at(i).executable));
    }
    int kills(std::size_t i) const { return starts.at(i).process->kills; }

    std::vector<Start> starts;
};

class CommandLineVoicePlayerTest : public ::testing::Test {
  protected:
    ManualLoop _loop;
    FakeStarter _starter;
    // Built from the starter, so declared after it and destroyed before it.
    CommandLineVoicePlayer _player{_starter, "/usr/bin/pw-play"};
    LogCapture _log;
};

TEST_F(CommandLineVoicePlayerTest, StartsThePlayerWithTheLinesAbsolutePathAlone) {
    _player.play("/pets/a/voices/soft/feed-1.wav");
    ASSERT_EQ(_starter.starts.size(), 1u);
    EXPECT_EQ(_starter.starts[0].executable, "/usr/bin/pw-play");
    EXPECT_EQ(_starter.starts[0].arguments,
              std::vector<std::string>{"/pets/a/voices/soft/feed-1.wav"});

    // Made absolute, the path begins with a slash, so a file name with a leading dash cannot be
    // taken for an option by the player command.
    _player.play("-relative.wav");
    EXPECT_EQ(
        _starter.starts[1].arguments,
        std::vector<std::string>{std::filesystem::current_path().string() + "/-relative.wav"});
}

TEST_F(CommandLineVoicePlayerTest, ANewLineStopsTheOneThatPlays) {
    _player.play("/a.wav");
    _starter.run(0);
    _loop.flush();
    EXPECT_EQ(_starter.kills(0), 0);
    // The old line is killed within play() itself: the count is checked without another flush,
    // while the new line is still starting.
    _player.play("/b.wav");
    EXPECT_EQ(_starter.kills(0), 1);
    _starter.run(1);
    _loop.flush();
    _player.stop();
    EXPECT_EQ(_starter.kills(1), 1);
    _player.stop();
    EXPECT_EQ(_starter.kills(1), 1) << "a stopped line is let go";
}

TEST_F(CommandLineVoicePlayerTest, ALineThatFinishesStartingAfterANewerPlayIsKilledAtOnce) {
    _player.play("/a.wav");
    _player.play("/b.wav");
    // The newer line comes up first and is the current one when the older start finally completes.
    _starter.run(1);
    _loop.flush();
    _starter.run(0);  // the first one comes up last
    _loop.flush();
    EXPECT_EQ(_starter.kills(0), 1);
    EXPECT_EQ(_starter.kills(1), 0) << "the newer line plays on";
    _player.stop();
    EXPECT_EQ(_starter.kills(1), 1);
}

TEST_F(CommandLineVoicePlayerTest, ALineStillStartingWhenStoppedIsKilledWhenItComesUp) {
    _player.play("/a.wav");
    // There is no process to kill yet, so the stop has to be remembered until the start completes.
    _player.stop();
    _starter.run(0);
    _loop.flush();
    EXPECT_EQ(_starter.kills(0), 1);
}

TEST_F(CommandLineVoicePlayerTest, APlayerThatCannotStartIsSilence) {
    _player.play("/a.wav");
    // A failed start leaves nothing behind: the later stop() has no process to kill, and no log
    // line is written.
    _starter.refuse(0);
    _loop.flush();
    _player.stop();
    EXPECT_TRUE(_log.lines().empty());
}

TEST(CommandLineVoicePlayer, WithoutAPlayerNothingStarts) {
    ManualLoop loop;
    FakeStarter starter;
    // Without a player path, play() must not even ask the starter.
    CommandLineVoicePlayer player(starter, std::nullopt);
    player.play("/a.wav");
    player.stop();
    EXPECT_TRUE(starter.starts.empty());
}

class FindAudioPlayerTest : public ::testing::Test {
  protected:
    // An executable (or, with `mode` 0644, a plain file) named `name` in `folder`.
    std::string put(const std::string& folder, const std::string& name, mode_t mode = 0755) {
        std::filesystem::create_directories(_dir / folder);
        const std::string path = _dir / (folder + "/" + name);
        writeFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
    TempDir _dir;
};

TEST_F(FindAudioPlayerTest, TheFirstPlayerOfTheListWinsWhereverItIsOnThePath) {
    put("one", "aplay");
    const std::string pw = put("two", "pw-play");
    // The order of players counts before the order of folders: pw-play in the second folder beats
    // aplay in the first.
    EXPECT_EQ(findAudioPlayer((_dir / "one") + ":" + (_dir / "two")), pw);
}

TEST_F(FindAudioPlayerTest, TheEarlierFolderWinsForTheSamePlayer) {
    const std::string first = put("one", "paplay");
    put("two", "paplay");
    EXPECT_EQ(findAudioPlayer((_dir / "one") + ":" + (_dir / "two")), first);
}

TEST_F(FindAudioPlayerTest, FilesThatCannotRunFoldersAndRelativeEntriesDoNotCount) {
    put("plain", "pw-play", 0644);
    // A folder usually has its execute bits set, so a test of permissions alone would accept it as
    // a player.
    std::filesystem::create_directories(_dir / "folder/paplay");
    // This aplay could run, but only a relative entry leads to it.
    put("relative", "aplay");
    const std::string relative =
        std::filesystem::relative(_dir / "relative", std::filesystem::current_path()).string();
    // Makes sure the entry really is relative; otherwise the check below would test something
    // else.
    ASSERT_FALSE(relative.starts_with('/'));
    // The double colon adds an empty entry, which must not count either.
    EXPECT_EQ(findAudioPlayer((_dir / "plain") + ":" + (_dir / "folder") + "::" + relative),
              std::nullopt);
    EXPECT_EQ(findAudioPlayer(""), std::nullopt);
}

}  // namespace
}  // namespace kibbo
