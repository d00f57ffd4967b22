// The voice player with real child processes: a small script stands in for the audio
// player.
#include "services/voice_player.h"

#include "core/temp_dir.h"
#include "platform/qt_loop.h"
#include "platform/qt_process_starter.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using test::TempDir;

// The real starter, keeping every process it started by the line it plays.
class KeepingStarter : public ProcessStarter {
  public:
    Future<std::shared_ptr<Process>> start(std::string executable,
                                           std::vector<std::string> arguments) override {
        return _keep(_inner.start(std::move(executable), arguments), arguments.at(0));
    }
    std::map<std::string, std::shared_ptr<Process>> byLine;

  private:
    Future<std::shared_ptr<Process>> _keep(Future<std::shared_ptr<Process>> starting,
                                           std::string line) {
        std::shared_ptr<Process> process = co_await starting;
        byLine[line] = process;
        co_return process;
    }
    QtProcessStarter _inner;
};

class VoicePlayerProcessTest : public ::testing::Test {
  protected:
    VoicePlayerProcessTest() {
        // Says lines until terminated; a line named "short" ends by itself at once.
        test::writeFile(_script,
                        "#!/bin/sh\n"
                        "case \"$1\" in *short.wav) exit 0 ;; esac\n"
                        "while :; do sleep 0.05; done\n");
        ::chmod(_script.c_str(), 0755);
    }
    ~VoicePlayerProcessTest() override {
        for (auto& [line, process] : _starter.byLine) {
            process->kill();
        }
        // Until every kill has landed: a process still running would outlive the test,
        // and what keeps it with it.
        test::spinUntil([&] {
            for (auto& [line, process] : _starter.byLine) {
                if (!process->exited().isReady()) {
                    return false;
                }
            }
            return true;
        });
    }

    std::string line(const std::string& name) const { return _dir / name; }
    // The process of `name` ended; -1 when a signal ended it.
    std::optional<int> exitOf(const std::string& name) {
        auto it = _starter.byLine.find(line(name));
        if (it == _starter.byLine.end() || !it->second->exited().isReady()) {
            return std::nullopt;
        }
        return it->second->exited().value();
    }
    bool started(const std::string& name) const { return _starter.byLine.contains(line(name)); }

    QtLoop _loop;
    TempDir _dir;
    std::string _script = _dir / "player";
    KeepingStarter _starter;
    CommandLineVoicePlayer _player{_starter, _script};
};

TEST_F(VoicePlayerProcessTest, TwoQuickLinesLeaveOnlyTheSecondRunningUntilStopped) {
    _player.play(line("a.wav"));
    _player.play(line("b.wav"));
    ASSERT_TRUE(test::spinUntil([&] { return started("a.wav") && started("b.wav"); }));
    ASSERT_TRUE(test::spinUntil([&] { return exitOf("a.wav").has_value(); }))
        << "the first line came up after the second play and is killed at once";
    EXPECT_EQ(exitOf("a.wav"), -1);
    test::spinEvents();
    EXPECT_EQ(exitOf("b.wav"), std::nullopt) << "the second line plays on";

    _player.stop();
    ASSERT_TRUE(test::spinUntil([&] { return exitOf("b.wav").has_value(); }));
    EXPECT_EQ(exitOf("b.wav"), -1);
}

TEST_F(VoicePlayerProcessTest, StoppingALineThatEndedByItselfSignalsNothing) {
    _player.play(line("short.wav"));
    ASSERT_TRUE(test::spinUntil([&] { return exitOf("short.wav").has_value(); }));
    EXPECT_EQ(exitOf("short.wav"), 0);
    _player.stop();  // the handle knows its process ended; no signal goes anywhere
    _player.play(line("c.wav"));
    ASSERT_TRUE(test::spinUntil([&] { return started("c.wav"); }));
    test::spinEvents();
    EXPECT_EQ(exitOf("c.wav"), std::nullopt);
}

TEST_F(VoicePlayerProcessTest, AMissingPlayerIsSilence) {
    CommandLineVoicePlayer player(_starter, _dir / "no-such-player");
    player.play(line("a.wav"));
    test::spinEvents();
    player.stop();
    EXPECT_FALSE(started("a.wav"));
}

}  // namespace
}  // namespace kibbo
