// Cloud sync inside the pet window's composition: when it runs, what it sends, and that
// what it applies does not count as a local change while what the user does does.
#include "app/pet_window/run_pet_window.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "fake_facilities.h"
#include "remembered_pet.h"
#include "services/app_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// 2100-01-01: newer than anything on this machine.
constexpr std::int64_t kLater = 4102444800000;

// The constructor body runs after the members are built, so HOME already points at the temporary
// directory when appDataRoot() is asked. The composition exists before the files are written, and
// tests may still remove files or set remote until they call start().
class PetWindowSync : public testing::Test {
  protected:
    PetWindowSync() {
        data = appDataRoot();
        test::rememberPup(data);
        // The temporary stream closes at the end of the statement, so the account is fully on disk
        // before anything reads it.
        std::ofstream(data + "/account.json")
            << R"({"schema":1,"token":"tok","user":{"id":1,"name":"n","phone_masked":"138****0000"}})";
        // Only PUT requests get an answer and are kept in sent; the rest fail like a refused
        // connection. remote is read when the request arrives, so a test sets it before start().
        // The reply's version is fixed at 3.
        engine.http.answer = [this](const HttpRequest& r) -> std::optional<HttpReply> {
            if (r.method != "PUT") {
                throw std::runtime_error("connection refused");
            }
            sent.push_back(parseJson(*r.body).value());
            return HttpReply{
                200, Json{{"code", 0}, {"data", {{"version", 3}, {"data", remote}}}}.dump()};
        };
    }

    // A short stretch of virtual time: the shown pet's poller would make a long one slow,
    // and the minute ticks would sync again.
    void start() {
        run = composition.run();
        // The frame is drawn between two stretches, so work that waits for it has time to finish
        // before the result is read.
        loop.runUntilIdle(kShort);
        engine.clipSurface.drawFrame();
        loop.runUntilIdle(kShort);
        run->value();
    }

    // start() uses two of these, 4 s at most, which stays well below a minute tick.
    static constexpr Duration kShort = std::chrono::seconds(2);

    test::TempDir home;
    test::ScopedEnv env{"HOME", home.path()};
    LogCapture log;
    ManualLoop loop;
    test::FakeEngine engine;
    EngineFacilities f = engine.facilities();
    test::FakeMediaPlugin media{engine.methodChannels};
    std::string data;
    // By default the service has nothing to offer: no settings, no voice and no pet records.
    Json remote = Json{{"settings", nullptr}, {"stats", Json::object()}, {"voice", nullptr}};
    std::vector<Json> sent;
    PetWindowComposition composition{f};
    // Empty until start(). Declared after the composition, so the future is destroyed before it.
    std::optional<Future<void>> run;
};

TEST_F(PetWindowSync, ASignedInStartSendsTheBootedStateAndTakesTheServicesNewerBlocksQuietly) {
    Json record = {{"intimacy", 88},      {"satiety", 40},
                   {"health", 90},        {"companionStartedAt", 1000},
                   {"interactionDay", 0}, {"todayInteractions", 2},
                   {"updatedAt", kLater}};
    // The braces decide the JSON type: {"pup", "kit"} under adoptedPetIds is an array of two ids,
    // while {{"pup", "off"}} under choices is an object with one member.
    remote = {{"settings",
               {{"updatedAt", kLater}, {"currentPetId", "pup"}, {"adoptedPetIds", {"pup", "kit"}}}},
              {"stats", {{"pup", record}}},
              {"voice", {{"updatedAt", kLater}, {"choices", {{"pup", "off"}}}}}};
    start();

    ASSERT_EQ(sent.size(), 1u) << "one sync at start";
    // Nothing has been synced yet, so the upload builds on version 0; the reply then moves the
    // service to 3.
    EXPECT_EQ(sent[0]["base_version"], 0);
    EXPECT_EQ(sent[0]["data"]["settings"]["currentPetId"], "pup")
        << "settings.json from before sign-in takes part";
    EXPECT_TRUE(sent[0]["data"]["stats"].contains("pup"));
    EXPECT_EQ(sent[0]["data"]["voice"], nullptr) << "no voice.json";

    SyncService& sync = composition.syncService();
    EXPECT_EQ(sync.version(), 3);
    EXPECT_EQ(composition.controller().state().adoptedPetIds(),
              (std::vector<std::string>{"pup", "kit"}));
    // The file holds just the choices; the block's time is checked through the sync service below.
    EXPECT_EQ(test::fileContent(data + "/voice.json"), R"({"pup":"off"})");
    EXPECT_EQ(composition.companion().currentVoice(), std::nullopt);
    EXPECT_EQ(sync.settingsUpdatedAt(), kLater);
    EXPECT_EQ(sync.voiceUpdatedAt(), kLater);
    EXPECT_FALSE(sync.dirty()) << "applying the service's state is not a local change";
    EXPECT_TRUE(log.linesOf("kibbo.sync").empty());

    // The counterpart of the check above: the flag was clean after applying remote state, so a
    // dirty flag now comes from this action.
    composition.companion().userAction("stand");
    loop.flush();
    EXPECT_TRUE(sync.dirty()) << "the interaction's save";
}

TEST_F(PetWindowSync, SettingsChangesAfterTheBootAreRecordedAndSignedOutStartsSendNothing) {
    // This works after the fixture has written the account because it is read during start().
    std::filesystem::remove(data + "/account.json");
    start();
    EXPECT_TRUE(sent.empty());
    SyncService& sync = composition.syncService();
    // Virtual time stands still from here to the change, so its stamp must equal this value
    // exactly, although the loop runs on before the check.
    const std::int64_t at = toEpochMs(loop.now());
    EXPECT_NE(sync.settingsUpdatedAt(), at) << "the boot's own state notice is not a change";

    // Called directly here rather than by a running sync, so the new state counts as a local
    // change.
    composition.controller().applySynced(LibraryState("pup", {"pup", "kit"}));
    loop.runUntilIdle(kShort);
    EXPECT_TRUE(sync.dirty());
    EXPECT_EQ(sync.settingsUpdatedAt(), at);
    // Signed out, the call resolves to a result with a message, and no request goes out.
    Future<ApiResult> refused = sync.syncNow();
    loop.flush();
    EXPECT_EQ(refused.value().message(), "请先登录");
    EXPECT_TRUE(sent.empty());
}

TEST_F(PetWindowSync, APetFirstShownThroughSyncKeepsItsSyncedRecord) {
    // Without settings there is no current pet at the start, so the pet can arrive only with the
    // service's reply.
    std::filesystem::remove(data + "/settings.json");
    // One minute before the loop's default start time. A fresh record made during this run would
    // carry a newer time than the synced one, and so could displace it if it were created first.
    const std::int64_t earlier = ManualLoop::kDefaultStartMs - 60000;
    remote = {
        {"settings", {{"updatedAt", earlier}, {"currentPetId", "pup"}, {"adoptedPetIds", {"pup"}}}},
        {"stats",
         {{"pup",
           {{"intimacy", 88},
            {"satiety", 70},
            {"health", 90},
            {"companionStartedAt", 1000},
            {"interactionDay", 0},
            {"todayInteractions", 0},
            {"updatedAt", earlier}}}}},
        {"voice", nullptr}};
    start();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"]["settings"], nullptr) << "nothing chosen here yet";
    ASSERT_NE(composition.controller().currentPet(), nullptr);
    EXPECT_EQ(composition.controller().currentPet()->id, "pup");
    // Read back from disk, so the check covers what was saved and not just what is in memory.
    const StatsById records = StatsStore(data).load();
    const PetStats* pup = findStats(records, "pup");
    ASSERT_NE(pup, nullptr);
    // The tolerance accepts 87 to 89. The start time of 1000 must match exactly, which a record
    // begun during this run would not.
    EXPECT_NEAR(pup->intimacy(), 88, 1) << "not a fresh record";
    EXPECT_EQ(pup->companionStartedAtMs(), 1000);
}

}  // namespace
}  // namespace kibbo
