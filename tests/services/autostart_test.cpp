/*
 * Drives Autostart against a recording login item and a temporary data folder, checking which
 * choice is read from autostart.json, what is written back and what reaches the login item. Work
 * that completes through futures is settled by running the manual loop until idle before results
 * are inspected. The log is captured as well, since failures are expected to show up there and
 * ordinary starts to stay silent.
 */
#include "services/autostart.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace kibbo {
namespace {

class RecordingLoginItem : public LoginItem {
  public:
    void setUp(std::string name, std::string path, std::vector<std::string>) override {
        appName = name;
        executable = path;
    }
    Future<void> enable() override { return answer(true); }
    Future<void> disable() override { return answer(false); }
    // Gives false both after disable and before any call; a test that must tell these apart reads
    // `enabled` itself.
    Future<bool> isEnabled() override { return readyFuture(enabled.value_or(false)); }

    std::string appName, executable;
    std::optional<bool> enabled;      // unset until enable or disable
    std::optional<std::string> fail;  // knob

  private:
    // A set `fail` returns before `enabled` is touched, so a failed call leaves the earlier state
    // visible.
    Future<void> answer(bool on) {
        if (fail) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error(*fail)));
        }
        enabled = on;
        return readyFuture();
    }
};

class AutostartTest : public testing::Test {
  protected:
    ManualLoop loop;
    LogCapture log;
    test::TempDir dir;
    RecordingLoginItem item;
    // Declared last because it is built from `item` and `dir`. The data folder it is given is not
    // created by the fixture.
    Autostart autostart{item, dir / "data", "/opt/kibbo/bin/kibbo"};

    void writeRemembered(const std::string& text) {
        std::filesystem::create_directories(dir / "data");
        test::writeFile(dir / "data/autostart.json", text);
    }
};

TEST_F(AutostartTest, AFirstStartTurnsTheLoginItemOffWithoutWritingOrLogging) {
    EXPECT_FALSE(autostart.wanted());
    autostart.apply();
    loop.runUntilIdle();
    // An unset optional does not equal false, so this passes only if disable was really called.
    EXPECT_EQ(item.enabled, false);
    EXPECT_EQ(item.appName, "Tovali");
    EXPECT_EQ(item.executable, "/opt/kibbo/bin/kibbo");
    EXPECT_FALSE(test::exists(dir / "data/autostart.json"));
    EXPECT_TRUE(log.lines().empty());
}

struct Remembered {
    const char* name;
    const char* text;
    bool wanted;
};

class AutostartRemembered : public AutostartTest, public testing::WithParamInterface<Remembered> {};

// A number 1 or the text "true" is not converted to a boolean, and a list or cut-off JSON reads as
// off without a log line.
TEST_P(AutostartRemembered, OnlyABooleanEnabledCounts) {
    writeRemembered(GetParam().text);
    EXPECT_EQ(autostart.wanted(), GetParam().wanted);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, AutostartRemembered,
                         testing::Values(Remembered{"on", R"({"enabled":true})", true},
                                         Remembered{"off", R"({"enabled":false})", false},
                                         Remembered{"number", R"({"enabled":1})", false},
                                         Remembered{"text", R"({"enabled":"true"})", false},
                                         Remembered{"list", "[true]", false},
                                         Remembered{"broken", "{\"enabled\":tr", false}),
                         [](const testing::TestParamInfo<Remembered>& info) {
                             // GoogleTest puts this into the test's name, so each row's name must
                             // be unique and made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST_F(AutostartTest, ChoosingRemembersCompactlyThenApplies) {
    autostart.choose(true);
    loop.runUntilIdle();
    // The exact text matters: no spaces or line breaks. The fixture made no data folder, so
    // Autostart has to create it on the way.
    EXPECT_EQ(test::fileContent(dir / "data/autostart.json"), R"({"enabled":true})");
    EXPECT_EQ(item.enabled, true);
    EXPECT_TRUE(autostart.wanted());
}

TEST_F(AutostartTest, FailuresAreLoggedAndTheChoiceStillApplies) {
    // A plain file at the folder's path makes saving fail, while `fail` below breaks the second
    // step, the login item.
    test::writeFile(dir / "data", "a file where the data folder should be");
    item.fail = "cannot write ~/.config/autostart";
    auto chosen = autostart.choose(true);
    loop.runUntilIdle();
    // value() rethrows a stored failure, so this bare call checks that choose completes normally
    // although both steps failed.
    chosen.value();
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Only the start is compared, because the rest is the error text of the failed save.
    EXPECT_EQ(lines[0].rfind("kibbo.autostart: saving autostart.json failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "kibbo.autostart: autostart on failed: cannot write ~/.config/autostart");
}

}  // namespace
}  // namespace kibbo
