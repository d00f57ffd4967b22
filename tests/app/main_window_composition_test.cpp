#include "app/main_window/main_window_entry.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"
#include "services/pet_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// The library window's engine with a stand-in pet window on "kibbo/pet" that records
// what it is asked and answers with a state.
class LibraryWindowStartUp : public testing::Test {
  protected:
    test::TempDir home;
    // Points HOME at a temporary directory, so that paths built from it stay out of the user's
    // own. The directory is declared first because its path is needed here.
    test::ScopedEnv env{"HOME", home.path()};
    LogCapture log;
    ManualLoop loop;
    test::FakeEngine engine{"main_window"};
    EngineFacilities f = engine.facilities();
    WindowChannelTransport pet{engine.windowChannels, pet_channel::kName, "pet"};
    // Method names only, in order of arrival; the arguments are dropped.
    std::vector<std::string> petHeard;

    void SetUp() override {
        pet.setHandler([this](std::string method, Json) {
            petHeard.push_back(method);
            if (method == pet_channel::kGetState) {
                // Only the state gets real content. The other queries get null, and the start has
                // to finish all the same.
                return readyFuture(LibraryState("builtin-ragdoll", {"builtin-ragdoll"}).toJson());
            }
            return readyFuture(Json(nullptr));
        });
        Future<void> run = runMainWindow(f);
        loop.flush();
        // Ready after a flush alone: no step of the start may wait for a timer.
        ASSERT_TRUE(run.isReady());
        run.value();
    }

    int heard(const std::string& method) const {
        return static_cast<int>(std::count(petHeard.begin(), petHeard.end(), method));
    }
};

TEST_F(LibraryWindowStartUp, OpensTheWindowMountsTheScreensAndStartsTheModel) {
    const WindowOptions& o = *engine.window.options;
    EXPECT_EQ(o.size, (Size{1200, 760}));
    EXPECT_EQ(o.minimumSize, (Size{960, 640}));
    EXPECT_TRUE(o.centred);
    EXPECT_EQ(o.title, "Tovali");
    // With close prevented, a close request arrives as an event, which the next test uses to hide
    // the window.
    EXPECT_EQ(engine.entries("window.set"),
              std::vector<std::string>{"window.setPreventClose true"});
    ASSERT_NE(engine.views.libraryModel, nullptr);
    EXPECT_EQ(engine.views.libraryModel->state().currentPetId(), "builtin-ragdoll");
    // Once each: the start must not ask twice.
    for (const char* method : {"getState", "getAccount", "getVoices", "takeReady"}) {
        EXPECT_EQ(heard(method), 1) << method;
    }
}

TEST_F(LibraryWindowStartUp, CloseLetsThePetWindowDecideThenHidesTheWindow) {
    // Drops the entries of the start, so the list below holds what the close caused.
    engine.journal.clear();
    engine.window.emit(WindowEvent::close);
    loop.flush();
    EXPECT_EQ(heard("mainWindowClosing"), 1);
    // The window is hidden and not destroyed, so the model lives on and can be shown again.
    EXPECT_EQ(engine.entries("window."), std::vector<std::string>{"window.hide"});
    EXPECT_FALSE(engine.views.libraryModel->visible());

    // Shown again: the voices are read afresh.
    engine.window.emit(WindowEvent::focus);
    loop.flush();
    EXPECT_TRUE(engine.views.libraryModel->visible());
    // One from the start and one from becoming visible.
    EXPECT_EQ(heard("getVoices"), 2);
    engine.window.emit(WindowEvent::minimise);
    EXPECT_FALSE(engine.views.libraryModel->visible());
}

TEST_F(LibraryWindowStartUp, TheServiceRefusingTheTokenForCustomRequestsSignsTheWindowOut) {
    std::vector<std::string> paths;
    engine.http.answer = [&paths](const HttpRequest& r) -> std::optional<HttpReply> {
        // Cuts off the host and keeps the path from "/api/" on.
        paths.push_back(r.url.substr(r.url.find("/api/")));
        // Every request gets this refusal, whatever its path.
        return HttpReply{401, R"({"code":1003,"message":"未登录","data":null})"};
    };
    AccountView account;
    // The masked phone is enough for the model to count as signed in, and signing in loads the
    // request list.
    account.phoneMasked = "138****0000";
    pet.invoke(pet_channel::kAccountChanged, account.toJson());
    loop.flush();
    EXPECT_EQ(paths, std::vector<std::string>{"/api/kibbo/custom/requests"})
        << "an account push reloads the request list from the service";
    // The refused list led to one logout call to the pet window, which holds the account.
    EXPECT_EQ(heard("logout"), 1);
    EXPECT_FALSE(engine.views.libraryModel->signedIn());
    EXPECT_EQ(engine.views.libraryModel->tab(), MainWindowModel::kMineTab);
    // Asks the screens to close the custom request flow that was open for the old sign-in.
    EXPECT_TRUE(engine.views.libraryModel->takeCloseFlow());
    ASSERT_NE(engine.views.libraryModel->customDeps(), nullptr);
}

}  // namespace
}  // namespace kibbo
