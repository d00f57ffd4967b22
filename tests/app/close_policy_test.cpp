/*
 * Checks what closing the library does: the app runs on with a pet on the desktop, quits with
 * none, or waits while the first pet is being prepared. The policy sees the test only through
 * callbacks, which read the fake controller and write "quit" or "open" into one list of calls. A
 * test sets the controller, calls close() and, for the waiting case, sets the controller again,
 * whose notification makes the policy decide.
 */
#include "app/pet_window/close_policy.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/observable.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// The controller as the policy sees it: a state, whether a pet stands on the desktop, and
// its change notifications.
class Controller : public Observable {
  public:
    void set(LibraryState state, bool hasPet) {
        this->state = std::move(state);
        this->hasPet = hasPet;
        notifyListeners();
    }
    LibraryState state;
    bool hasPet = false;
};

class ClosePolicyTest : public testing::Test {
  protected:
    ManualLoop loop;
    LogCapture log;
    Controller controller;
    std::vector<std::string> calls;
    bool openFails = false;
    // Declared last, so it is destroyed before the controller and the list that its callbacks
    // reach through `this`. The written return type of `state` matters: without it the lambda
    // would return a copy, not a reference to the controller's state.
    ClosePolicy policy{ClosePolicy::Parts{
        .state = [this]() -> const LibraryState& { return controller.state; },
        .hasPet = [this] { return controller.hasPet; },
        .listen = [this](std::function<void()> f) { return controller.addListener(std::move(f)); },
        .quit =
            [this] {
                calls.push_back("quit");
                return readyFuture();
            },
        .openLibrary =
            [this] {
                calls.push_back("open");
                return openFails ? failedFuture<void>(
                                       std::make_exception_ptr(std::runtime_error("no windows")))
                                 : readyFuture();
            },
    }};

    void close() {
        // The result is read as soon as the loop is idle, even in tests that leave the policy
        // watching, so it must not wait for the pet.
        auto done = policy.libraryClosing();
        loop.runUntilIdle();
        done.value();
    }
};

TEST_F(ClosePolicyTest, WithAPetOnTheDesktopTheAppRunsOn) {
    controller.set(LibraryState("cat", {"cat"}), true);
    close();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(policy.watching());
}

TEST_F(ClosePolicyTest, WithNoPetAndNothingPreparingTheAppQuits) {
    close();
    EXPECT_EQ(calls, std::vector<std::string>{"quit"});
}

TEST_F(ClosePolicyTest, WhileTheFirstPetPreparesASuccessDoesNothingMore) {
    controller.set(LibraryState().preparing("cat"), false);
    close();
    close();  // a second close while watching listens once
    EXPECT_TRUE(policy.watching());
    EXPECT_EQ(controller.listenerCount(), 1u);
    controller.set(LibraryState().preparing("cat"), false);  // still preparing
    EXPECT_TRUE(policy.watching());
    controller.set(LibraryState("cat", {"cat"}), true);
    EXPECT_FALSE(policy.watching());
    EXPECT_EQ(controller.listenerCount(), 0u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ClosePolicyTest, WhenTheFirstPetFailsTheLibraryOpensAgainAndAFailureIsLogged) {
    controller.set(LibraryState().preparing("cat"), false);
    close();
    // Set before the controller changes, because that notification is what reopens the library.
    // The loop then runs the handling that logs the error.
    openFails = true;
    controller.set(LibraryState(), false);
    loop.runUntilIdle();
    EXPECT_EQ(calls, std::vector<std::string>{"open"});
    EXPECT_FALSE(policy.watching());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.pet_window: reopening the library failed: no windows"});
}

}  // namespace
}  // namespace kibbo
