// The service objects in the pet window's start-up: the greeting, "app_start", the
// heartbeat and the telemetry that stops with the orderly end.
#include "app/pet_window/run_pet_window.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"
#include "services/app_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// Member order matters: home exists before HOME is pointed at it, and engine before the facilities
// taken from it. With no override for the API base, paths() can match requests against
// kDefaultApiBase.
class PetWindowServices : public testing::Test {
  protected:
    std::vector<std::string> paths() { return engine.http.paths(kDefaultApiBase); }

    test::TempDir home;
    test::ScopedEnv env{"HOME", home.path()};
    test::ScopedEnv base{"KIBBO_API_BASE", std::nullopt};
    LogCapture log;
    ManualLoop loop;
    test::FakeEngine engine;
    EngineFacilities f = engine.facilities();
};

TEST_F(PetWindowServices, GreetsOnceRecordsAppStartAndBeatsEveryTenMinutesUntilTheQuit) {
    auto run = runPetWindow(f);
    loop.runUntilIdle(1s);
    ASSERT_TRUE(run.isReady());
    run.value();

    const std::string deviceJson = test::fileContent(appDataRoot() + "/device.json").value_or("");
    std::optional<Json> device = parseJson(deviceJson);
    // A missing file becomes an empty string, which fails to parse and stops here, before the
    // dereference below.
    ASSERT_TRUE(device.has_value()) << deviceJson;
    const std::string id = (*device)["deviceId"];

    // The greeting and the first delivery are needed for the indexing below; further requests are
    // allowed.
    ASSERT_GE(engine.http.sent.size(), 2u);
    EXPECT_EQ(paths()[0], "/api/kibbo/device/hello");
    std::optional<Json> hello = parseJson(*engine.http.sent[0].request.body);
    EXPECT_EQ((*hello)["device_id"], id);
    EXPECT_TRUE((*hello)["os"].get<std::string>().starts_with("Linux"));
    EXPECT_EQ((*hello)["app_version"], "1.0.6");
    // The first delivery carries "app_start" and goes out with the device id.
    EXPECT_EQ(paths()[1], "/api/kibbo/events");
    std::optional<Json> events = parseJson(*engine.http.sent[1].request.body);
    EXPECT_EQ((*events)["device_id"], id);
    ASSERT_EQ((*events)["events"].size(), 1u);
    EXPECT_EQ((*events)["events"][0]["name"], "app_start");
    EXPECT_EQ((*events)["events"][0]["props"], (Json{{"version", "1.0.6"}}));
    // paths() returns a new vector per call, so one copy is kept to give begin and end from the
    // same container.
    const std::vector<std::string> asked = paths();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/api/kibbo/device/hello"), 1);

    // The service is not there: the records wait, and a heartbeat joins them at 600 s.
    loop.advance(598s);
    // At most 1 s passed during start-up, so this is 599 s at the latest, short of the beat at 600
    // s. The 2 s that follow carry the clock past it.
    std::string queued = test::fileContent(appDataRoot() + "/telemetry.jsonl").value_or("");
    EXPECT_EQ(queued.find("heartbeat"), std::string::npos);
    loop.advance(2s);
    queued = test::fileContent(appDataRoot() + "/telemetry.jsonl").value_or("");
    EXPECT_NE(queued.find("\"name\":\"heartbeat\""), std::string::npos);

    engine.quitRequests.request();
    loop.runUntilIdle(1s);
    // The count is taken once the quit has settled, so requests made while stopping don't matter.
    // The hour after it has room for six beats of 600 s.
    const std::size_t sent = engine.http.sent.size();
    loop.advance(1h);
    EXPECT_EQ(engine.http.sent.size(), sent) << "no delivery and no heartbeat after the quit";
}

TEST_F(PetWindowServices, ASavedSignInIsUsedForTheServiceCalls) {
    // Saved before the start, so that the first request can already carry the token.
    AccountStore(appDataRoot()).save(Account{"tok-1", AccountUser{1, "n", "p"}});
    auto run = runPetWindow(f);
    loop.runUntilIdle(1s);
    run.value();
    ASSERT_FALSE(engine.http.sent.empty());
    EXPECT_EQ(engine.http.header(0, "Authorization"), "Bearer tok-1");
    // The token belongs in the header alone; no captured log line may contain it.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("tok-1"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace kibbo
