/*
 * Checks how RenewingClipPlayer wraps another ClipPlayer: when the inner player reports a corrupt
 * file, the file is prepared again and the result is played. The scripted inner player fails
 * chosen files and records each attempt, while the renewing callback records what it was asked to
 * renew. Other errors, and a second failure, reach the caller.
 */
#include "app/pet_window/renewing_clip_player.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/method_channel.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// Fails the plays of the files listed, with the error given for each.
class ScriptedPlayer : public ClipPlayer {
  public:
    Future<void> play(std::string file, bool loop, std::function<void()> onEnd) override {
        // Recorded before the failure is looked up, so failed attempts are in the list too.
        plays.push_back(file + (loop ? " loop" : " once") + (onEnd ? " onEnd" : ""));
        if (auto it = failures.find(file); it != failures.end()) {
            return failedFuture<void>(it->second);
        }
        return readyFuture();
    }
    std::vector<std::string> plays;
    std::map<std::string, std::exception_ptr> failures;
};

// Only `details` differs between the errors made here: "corrupt" leads to a renewal, null does
// not, though code and message are the same.
std::exception_ptr openFailed(Json details) {
    return std::make_exception_ptr(
        MethodCallError("open_failed", "cannot read kibmat: f", details));
}

class RenewingClipPlayerTest : public testing::Test {
  protected:
    ManualLoop loop;
    ScriptedPlayer inner;
    std::vector<std::string> renewed;
    // The renewed file gets a new name, so the record tells the two attempts apart and each can be
    // made to fail separately.
    RenewingClipPlayer player{inner, [this](const std::string& file) {
                                  renewed.push_back(file);
                                  return readyFuture(file + ".new");
                              }};
    LogCapture log;

    Future<void> play(const std::string& file) {
        Future<void> f = player.play(file, false, [] {});
        loop.runUntilIdle();
        return f;
    }
};

TEST_F(RenewingClipPlayerTest, ACorruptFileIsPreparedAgainAndPlayedOnce) {
    inner.failures["a.kibmat"] = openFailed("corrupt");
    EXPECT_NO_THROW(play("a.kibmat").value());
    EXPECT_EQ(renewed, std::vector<std::string>{"a.kibmat"});
    EXPECT_EQ(inner.plays,
              (std::vector<std::string>{"a.kibmat once onEnd", "a.kibmat.new once onEnd"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.pet_window: a.kibmat is corrupt; preparing it again"});
}

TEST_F(RenewingClipPlayerTest, OnlyACorruptFileIsRenewedAndOnlyOnce) {
    inner.failures["a.kibmat"] = openFailed("corrupt");
    inner.failures["a.kibmat.new"] = openFailed("corrupt");
    inner.failures["b.kibmat"] = openFailed(nullptr);  // unreadable now, not broken
    inner.failures["c.kibmat"] = std::make_exception_ptr(std::runtime_error("gone"));
    // a.kibmat fails, is renewed as a.kibmat.new, and that fails as well. The error comes out
    // instead of a second renewal, which rules out an endless loop.
    EXPECT_THROW(play("a.kibmat").value(), MethodCallError);
    EXPECT_THROW(play("b.kibmat").value(), MethodCallError);
    EXPECT_THROW(play("c.kibmat").value(), std::runtime_error);
    EXPECT_EQ(renewed, std::vector<std::string>{"a.kibmat"});
}

}  // namespace
}  // namespace kibbo
