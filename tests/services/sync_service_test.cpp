/*
 * Runs a real SyncService and ApiClient against a fake transport, an in-memory local state and a
 * loop moved by hand, so time passes and replies arrive when a test says so. In a round, syncNow
 * or maybeSync sends the local document as a PUT, the test answers that request by its index, and
 * the service merges the reply block by block and applies the result through SyncLocal. Its
 * version and times live in sync_meta.json, which lets Device end the service and build a new one
 * on the same folder. Posted work runs in settle, so checks come after it.
 */
#include "services/sync_service.h"

#include "core/async/manual_loop.h"
#include "core/local_time.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;
using Choices = std::map<std::string, std::string>;

constexpr const char* kBase = "http://service.test";
constexpr std::int64_t kStartMs = ManualLoop::kDefaultStartMs;

// Two fields vary: updatedAt decides which side wins a merge, and intimacy shows which one did.
// The rest are fixed values that let the record read.
PetStats record(std::int64_t updatedAtMs, double intimacy) {
    return PetStats::fromJson(Json{{"intimacy", intimacy},
                                   {"satiety", 50},
                                   {"health", 100},
                                   {"companionStartedAt", 1000},
                                   {"interactionDay", 0},
                                   {"todayInteractions", 0},
                                   {"updatedAt", updatedAtMs}})
        .value();
}

// The pet window's state as sync sees it. Every apply tells the service of the change, as
// the real stores' hooks do, so that echoes would show as a dirty mark.
class FakeLocal final : public SyncLocal {
  public:
    LibraryState settings() const override { return state; }
    // The counter goes up before the failure check, so it counts attempts. A failed apply leaves
    // state as it was and does not call settingsChanged.
    Future<void> applySettings(LibraryState synced) override {
        ++settingsApplied;
        if (failSettings) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("disk full")));
        }
        state = std::move(synced);
        // The pointer is null until Device::sync has built a service and again during a restart,
        // so the hook is skipped then.
        if (service != nullptr) {
            service->settingsChanged();
        }
        return readyFuture();
    }
    StatsById stats() const override { return records; }
    void applyStats(const StatsById& synced) override {
        ++statsApplied;
        // Adds or replaces by id and removes nothing, so a record the service did not send stays.
        // applyVoices below differs: it replaces the whole set.
        for (const auto& [id, stats] : synced) {
            putStats(records, id, stats);
        }
        if (service != nullptr) {
            service->statsChanged();
        }
    }
    VoiceChoices voices() const override { return choices; }
    void applyVoices(VoiceChoices synced) override {
        ++voicesApplied;
        choices = std::move(synced);
        if (service != nullptr) {
            service->voiceChanged();
        }
    }

    LibraryState state;
    StatsById records;
    VoiceChoices choices;
    SyncService* service = nullptr;
    bool failSettings = false;
    int settingsApplied = 0;
    int statsApplied = 0;
    int voicesApplied = 0;
};

// One installation: its data folder, its local state, its service client and its sync.
struct Device {
    // The service is built on the first call of sync(), so a sync_meta.json written here is in
    // place before the service exists.
    explicit Device(ManualLoop& loop, std::optional<Json> meta = std::nullopt) : _loop(loop) {
        if (meta) {
            test::writeFile(dir / "sync_meta.json", meta->dump());
        }
    }
    ~Device() { _endExchanges(); }
    // Built late so that a test can fill local and plant files first. The sign-in state goes in as
    // a lambda, so a test can flip the flag later without a new service.
    SyncService& sync() {
        if (!_sync) {
            _sync = std::make_unique<SyncService>(SyncService::Parts{
                .dataFolder = dir.path(),
                .api = api,
                .local = local,
                .settingsFile = dir / "settings.json",
                .signedIn = [this] { return signedIn; },
                .voiceFile = dir / "voice.json",
            });
            local.service = _sync.get();
        }
        return *_sync;
    }
    // A new service on the same folder, as after a restart.
    void restart() {
        // The order matters: open exchanges finish while their service still exists, then the fake
        // drops its pointer, then the service is destroyed. The folder, local state and transport
        // stay, so request indexes keep counting across a restart.
        _endExchanges();
        local.service = nullptr;
        _sync.reset();
    }
    Json sent(std::size_t i) const { return parseJson(*transport.sent.at(i).request.body).value(); }
    // Two layers are both called data: the outer one belongs to the API envelope with code 0, the
    // inner one is the synced document next to its version.
    void answer(std::size_t i, std::int64_t version, const Json& data) {
        transport.reply(
            i, 200,
            Json{{"code", 0}, {"message", ""}, {"data", {{"version", version}, {"data", data}}}}
                .dump());
    }
    std::size_t requests() const { return transport.sent.size(); }
    Choices choices() const { return Choices(local.choices.begin(), local.choices.end()); }

    test::TempDir dir;
    test::FakeHttpTransport transport;
    ApiClient api{transport, kBase, [] { return std::optional<std::string>("tok"); }};
    FakeLocal local;
    bool signedIn = true;

  private:
    // An exchange still out ends before the service goes.
    void _endExchanges() {
        // Goes over the requests already answered too, so fail has to tolerate a reply that is
        // settled. The flush then runs what waits on those replies while the service is still
        // alive.
        for (auto& s : transport.sent) {
            s.reply.fail(std::runtime_error("gone"));
        }
        _loop.flush();
    }

    ManualLoop& _loop;
    // Declared last and so destroyed first, before the api, local and transport it was built with.
    std::unique_ptr<SyncService> _sync;
};

// A lastSyncAt of 0 reads back as no sync yet, which the test of failed exchanges relies on.
Json meta(std::int64_t settingsAt, std::int64_t voiceAt, std::int64_t version = 0) {
    return Json{{"schema", 1},
                {"settingsUpdatedAt", settingsAt},
                {"voiceUpdatedAt", voiceAt},
                {"version", version},
                {"lastSyncAt", 0}};
}

class SyncServiceTest : public testing::Test {
  protected:
    // Runs what is posted; the client's 10 s limit is a timer and does not fire.
    void settle() { loop.flush(); }

    LogCapture log;
    // Devices are locals of the test bodies, so they are destroyed before this loop, which their
    // destructor flushes.
    ManualLoop loop;
};

TEST_F(SyncServiceTest, TimedAttemptsNeedSignInChangesAndFiveMinutesSinceTheLastAttempt) {
    Device d(loop);
    SyncService& sync = d.sync();
    sync.maybeSync();
    settle();
    EXPECT_EQ(d.requests(), 0u) << "nothing changed";

    d.signedIn = false;
    // The change is marked even while signed out; sign-in matters when a sync is about to go, so
    // the mark waits for it.
    sync.statsChanged();
    EXPECT_TRUE(sync.dirty());
    sync.maybeSync();
    settle();
    EXPECT_EQ(d.requests(), 0u) << "signed out";

    d.signedIn = true;
    sync.maybeSync();
    settle();
    ASSERT_EQ(d.requests(), 1u);
    d.transport.fail(0, "connection refused");
    settle();
    EXPECT_TRUE(sync.dirty()) << "an offline service keeps the changes for next time";
    EXPECT_FALSE(sync.lastSyncAt());

    // The limit counts from the start of the last attempt, even a failed one: 299 s is refused,
    // and 299 + 1 = 300 s, exactly five minutes, is allowed.
    loop.advance(299s);
    sync.maybeSync();
    settle();
    EXPECT_EQ(d.requests(), 1u) << "under five minutes since the attempt began";

    loop.advance(1s);
    Future<void> tick = sync.maybeSync();
    settle();
    ASSERT_EQ(d.requests(), 2u);
    EXPECT_FALSE(tick.isReady()) << "the tick waits for its sync";
    d.answer(1, 1, Json::object());
    settle();
    EXPECT_TRUE(tick.isReady());
    EXPECT_FALSE(sync.dirty());
    EXPECT_EQ(sync.lastSyncAt(), loop.now());

    sync.maybeSync();
    settle();
    EXPECT_EQ(d.requests(), 2u) << "clean";
    EXPECT_EQ(log.linesOf("kibbo.sync"),
              std::vector<std::string>{"kibbo.sync: sync failed: 网络连接失败，请稍后再试"});
}

TEST_F(SyncServiceTest, OverlappingCallersShareOneExchangeAndLaterChangesStayDirty) {
    Device d(loop);
    SyncService& sync = d.sync();
    // Unlike maybeSync, syncNow needs neither a change nor the five minutes, so the first call
    // sends with nothing marked. The second joins that exchange, and both futures get its result.
    Future<ApiResult> first = sync.syncNow();
    Future<ApiResult> second = sync.syncNow();
    sync.statsChanged();  // made while the exchange is out
    sync.maybeSync();
    settle();
    EXPECT_EQ(d.requests(), 1u);
    EXPECT_TRUE(sync.syncing());
    d.answer(0, 3, Json::object());
    settle();
    ASSERT_TRUE(first.isReady() && second.isReady());
    EXPECT_TRUE(first.value().isOk());
    EXPECT_TRUE(second.value().isOk());
    EXPECT_FALSE(sync.syncing());
    EXPECT_TRUE(sync.dirty()) << "the change made during the exchange goes next time";
    EXPECT_EQ(sync.version(), 3);

    d.signedIn = false;
    // The refusal comes as a ready result with code -1, not as a request, so the count stays at 1.
    Future<ApiResult> refused = sync.syncNow();
    settle();
    ASSERT_TRUE(refused.isReady());
    ASSERT_NE(refused.value().error(), nullptr);
    EXPECT_EQ(refused.value().error()->code, -1);
    EXPECT_EQ(refused.value().message(), "请先登录");
    EXPECT_EQ(d.requests(), 1u);
}

TEST_F(SyncServiceTest, TheDocumentCarriesLocalStateAndOnlyServerCharacterIds) {
    Device d(loop);
    d.local.state = LibraryState("builtin-vemira", {"builtin-ragdoll", "builtin-vemira"});
    // Of the six, two go out: builtin-vemira and the id of exactly 64 letters. The others fail on
    // a space or capitals, on an underscore, or on a length of 65.
    d.local.records = {{"builtin-vemira", record(5, 1)},
                       {"Bad Id", record(5, 2)},
                       {"UPPER", record(5, 3)},
                       {"paid-tea_cat", record(5, 4)},
                       {std::string(65, 'a'), record(5, 5)},
                       {std::string(64, 'a'), record(5, 6)}};
    d.local.choices = {{"builtin-ragdoll", "nuonuo"}};
    SyncService& sync = d.sync();
    // The local state was filled without calling the hooks, and there is no settings.json or
    // voice.json to take a time from. Stats carry a time in each record, so they go out
    // regardless.
    EXPECT_EQ(sync.buildDoc(), (Json{{"settings", nullptr},
                                     {"stats",
                                      {{"builtin-vemira", record(5, 1).toJson()},
                                       {std::string(64, 'a'), record(5, 6).toJson()}}},
                                     {"voice", nullptr}}))
        << "no change times yet: the blocks are null";

    // Each hook stamps its own block with the loop's time, so voice gets a time 1000 ms later than
    // settings.
    sync.settingsChanged();
    loop.advance(1s);
    sync.voiceChanged();
    sync.syncNow();
    settle();
    ASSERT_EQ(d.requests(), 1u);
    EXPECT_EQ(d.transport.sent[0].request.method, "PUT");
    EXPECT_EQ(d.transport.sent[0].request.url, std::string(kBase) + "/api/kibbo/sync");
    const Json body = d.sent(0);
    EXPECT_EQ(body["base_version"], 0);
    EXPECT_EQ(body["data"]["settings"],
              (Json{{"updatedAt", kStartMs},
                    {"currentPetId", "builtin-vemira"},
                    {"adoptedPetIds", {"builtin-ragdoll", "builtin-vemira"}}}));
    EXPECT_EQ(body["data"]["voice"],
              (Json{{"updatedAt", kStartMs + 1000}, {"choices", {{"builtin-ragdoll", "nuonuo"}}}}));
    EXPECT_EQ(body["data"]["stats"].size(), 2u);
}

TEST_F(SyncServiceTest, MetaFileStartsFromTheFileTimesSurvivesRestartsAndResetsOnSignOut) {
    Device d(loop);
    test::writeFile(d.dir / "settings.json", "{}");
    const std::string settingsFile = d.dir / "settings.json";
    // The fields are access time, then modification time. The second is the one taken, times 1000:
    // 1700000123 s becomes 1700000123000 ms. It has to be set before the first sync() call builds
    // the service.
    utimbuf times{1700000000, 1700000123};
    ASSERT_EQ(::utime(settingsFile.c_str(), &times), 0);
    EXPECT_EQ(d.sync().settingsUpdatedAt(), 1700000123000);
    EXPECT_EQ(d.sync().voiceUpdatedAt(), 0) << "no voice.json";

    d.sync().syncNow();
    settle();
    d.answer(0, 7, Json::object());
    settle();
    d.restart();
    EXPECT_EQ(d.sync().version(), 7);
    EXPECT_EQ(d.sync().lastSyncAt(), loop.now());
    EXPECT_EQ(d.sync().settingsUpdatedAt(), 1700000123000);

    d.sync().statsChanged();
    // Signing out clears the version and the last sync time but not the mark, so the next exchange
    // starts from base_version 0 and still carries the changes.
    d.sync().signedOut();
    EXPECT_EQ(d.sync().version(), 0);
    EXPECT_FALSE(d.sync().lastSyncAt());
    EXPECT_TRUE(d.sync().dirty()) << "the changes wait for the next account";
    d.sync().syncNow();
    settle();
    EXPECT_EQ(d.sent(1)["base_version"], 0);

    // A bad meta file is not the same as none: settings.json still has its modification time here,
    // yet settingsUpdatedAt is 0 instead of 1700000123000. The bad file is renamed away, so each
    // turn writes a new one.
    for (const std::string bad : {"[1]", R"({"schema":2})", R"({"schema":1,"version":"7"})", "{"}) {
        test::writeFile(d.dir / "sync_meta.json", bad);
        d.restart();
        EXPECT_EQ(d.sync().version(), 0) << bad;
        EXPECT_EQ(d.sync().settingsUpdatedAt(), 0) << bad;
        EXPECT_TRUE(test::exists(d.dir / "sync_meta.json.bad")) << bad;
        EXPECT_FALSE(test::exists(d.dir / "sync_meta.json")) << bad;
    }
    const std::vector<std::string> lines = log.linesOf("kibbo.sync");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kibbo.sync: sync_meta.json unreadable (bad schema); quarantined as .bad"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kibbo.sync: sync_meta.json unreadable (version); quarantined as .bad"),
              lines.end());
}

// Local state of every merge case: settings and voices changed at 1000, two records.
void seedLocal(Device& d) {
    // Fields are set directly, without the hooks, so the service sees no change: the time 1000 of
    // settings and voices has to come from the meta file that a test passes to Device.
    d.local.state = LibraryState("a", {"a"});
    d.local.choices = {{"a", "v1"}};
    d.local.records = {{"a", record(1000, 50)}, {"b", record(1000, 60)}};
}

TEST_F(SyncServiceTest, MergeTakesTheNewerSideBlockByBlockWithoutEchoes) {
    // One reply and the state expected after it. The At fields are the times the service must hold
    // afterwards, which can move even when no content does.
    struct Row {
        const char* name;
        Json remote;
        LibraryState settings;
        std::int64_t settingsAt;
        Choices voices;
        std::int64_t voiceAt;
        std::map<std::string, double> intimacy;
        int applies;  // applySettings + applyStats + applyVoices calls
    };
    const Json sameSettings = {
        {"updatedAt", 1000}, {"currentPetId", "a"}, {"adoptedPetIds", {"a"}}};
    // The starting times are 1000. A block at 2000 wins and one at 999 loses; at an equal 1000 the
    // service's side wins, but it is applied just when its content differs. The voice time 1000.7
    // in the third row is read as 1000, so it is a tie too, and its empty list of choices means no
    // choices. Stats are compared record by record: c at time 10 is older than the local records,
    // yet it joins because there is no local c to beat it.
    const std::vector<Row> rows = {
        {"remote newer",
         {{"settings", {{"updatedAt", 2000}, {"currentPetId", "b"}, {"adoptedPetIds", {"a", "b"}}}},
          {"stats", {{"a", record(2000, 70).toJson()}}},
          {"voice", {{"updatedAt", 2000}, {"choices", {{"a", "v2"}, {"b", "off"}}}}}},
         LibraryState("b", {"a", "b"}),
         2000,
         {{"a", "v2"}, {"b", "off"}},
         2000,
         {{"a", 70}, {"b", 60}},
         3},
        {"local newer",
         {{"settings", {{"updatedAt", 999}, {"currentPetId", "b"}, {"adoptedPetIds", {"b"}}}},
          {"stats", {{"a", record(999, 10).toJson()}}},
          {"voice", {{"updatedAt", 999}, {"choices", Json::object()}}}},
         LibraryState("a", {"a"}),
         1000,
         {{"a", "v1"}},
         1000,
         {{"a", 50}, {"b", 60}},
         0},
        {"equal times, other content: the service's side",
         {{"settings", {{"updatedAt", 1000}, {"currentPetId", nullptr}, {"adoptedPetIds", {"c"}}}},
          {"stats", {{"a", record(1000, 99).toJson()}}},
          {"voice", {{"updatedAt", 1000.7}, {"choices", Json::array()}}}},
         LibraryState(std::nullopt, {"c"}),
         1000,
         {},
         1000,
         {{"a", 99}, {"b", 60}},
         3},
        {"equal times, same content: nothing applies",
         {{"settings", sameSettings},
          {"stats", {{"a", record(1000, 50).toJson()}}},
          {"voice", {{"updatedAt", 1000}, {"choices", {{"a", "v1"}}}}}},
         LibraryState("a", {"a"}),
         1000,
         {{"a", "v1"}},
         1000,
         {{"a", 50}, {"b", 60}},
         0},
        {"newer time, same content: only the time is taken",
         {{"settings", {{"updatedAt", 3000}, {"currentPetId", "a"}, {"adoptedPetIds", {"a"}}}},
          {"voice", {{"updatedAt", 3000}, {"choices", {{"a", "v1"}}}}}},
         LibraryState("a", {"a"}),
         3000,
         {{"a", "v1"}},
         3000,
         {{"a", 50}, {"b", 60}},
         0},
        {"missing blocks",
         {{"settings", nullptr}, {"stats", nullptr}, {"voice", nullptr}},
         LibraryState("a", {"a"}),
         1000,
         {{"a", "v1"}},
         1000,
         {{"a", 50}, {"b", 60}},
         0},
        {"absent blocks",
         Json::object(),
         LibraryState("a", {"a"}),
         1000,
         {{"a", "v1"}},
         1000,
         {{"a", 50}, {"b", 60}},
         0},
        {"a character only on one side stays, one only remote joins",
         {{"stats", {{"c", record(10, 5).toJson()}}}},
         LibraryState("a", {"a"}),
         1000,
         {{"a", "v1"}},
         1000,
         {{"a", 50}, {"b", 60}, {"c", 5}},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Device d(loop, meta(1000, 1000, 4));
        seedLocal(d);
        SyncService& sync = d.sync();
        sync.syncNow();
        settle();
        ASSERT_EQ(d.requests(), 1u);
        EXPECT_EQ(d.sent(0)["base_version"], 4);
        d.answer(0, 5, row.remote);
        settle();
        EXPECT_EQ(d.local.state, row.settings);
        EXPECT_EQ(sync.settingsUpdatedAt(), row.settingsAt);
        EXPECT_EQ(d.choices(), row.voices);
        EXPECT_EQ(sync.voiceUpdatedAt(), row.voiceAt);
        std::map<std::string, double> intimacy;
        for (const auto& [id, stats] : d.local.records) {
            intimacy[id] = stats.intimacy();
        }
        EXPECT_EQ(intimacy, row.intimacy);
        // Each part is applied in one call, so the sum is the number of parts whose content
        // changed, 3 at most.
        EXPECT_EQ(d.local.settingsApplied + d.local.statsApplied + d.local.voicesApplied,
                  row.applies);
        EXPECT_FALSE(sync.dirty()) << "what was applied is not a local change";
        EXPECT_EQ(sync.version(), 5);
        // The folder holds no settings.json or voice.json, so the new service can learn these
        // times from sync_meta.json alone.
        d.restart();
        EXPECT_EQ(d.sync().settingsUpdatedAt(), row.settingsAt) << "the times are kept";
        EXPECT_EQ(d.sync().voiceUpdatedAt(), row.voiceAt);
    }
}

TEST_F(SyncServiceTest, ABadBlockLeavesThatPartLocalAndMarkedWhileTheRestApplies) {
    const Json goodSettings = {
        {"updatedAt", 2000}, {"currentPetId", "b"}, {"adoptedPetIds", {"a", "b"}}};
    const Json goodStats = {{"c", record(10, 5).toJson()}};
    const Json goodVoice = {{"updatedAt", 2000}, {"choices", {{"a", "v2"}}}};
    struct Row {
        const char* name;
        Json remote;
        bool settingsTaken;
        bool statsTaken;
        bool voiceTaken;
    };
    // In the row with one bad record all three flags are true: a cannot be read and stays local at
    // 50, while c still joins. The service must end up marked there as well, just as when a whole
    // block is refused.
    const std::vector<Row> rows = {
        {"settings time is text",
         {{"settings", {{"updatedAt", "2000"}, {"currentPetId", "b"}, {"adoptedPetIds", {"b"}}}},
          {"stats", goodStats},
          {"voice", goodVoice}},
         false,
         true,
         true},
        {"adopted ids hold a number",
         {{"settings", {{"updatedAt", 2000}, {"currentPetId", "b"}, {"adoptedPetIds", {"b", 3}}}},
          {"stats", goodStats},
          {"voice", goodVoice}},
         false,
         true,
         true},
        {"stats is a list",
         {{"settings", goodSettings}, {"stats", {1}}, {"voice", goodVoice}},
         true,
         false,
         true},
        {"one record does not read",
         {{"settings", goodSettings},
          {"stats", {{"a", {{"intimacy", "x"}}}, {"c", record(10, 5).toJson()}}},
          {"voice", goodVoice}},
         true,
         true,
         true},
        {"choices is a number",
         {{"settings", goodSettings},
          {"stats", goodStats},
          {"voice", {{"updatedAt", 2000}, {"choices", 5}}}},
         true,
         true,
         false},
        {"voice block without time",
         {{"settings", goodSettings},
          {"stats", goodStats},
          {"voice", {{"choices", Json::object()}}}},
         true,
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Device d(loop, meta(1000, 1000));
        seedLocal(d);
        SyncService& sync = d.sync();
        sync.syncNow();
        settle();
        d.answer(0, 2, row.remote);
        settle();
        EXPECT_EQ(d.local.state.currentPetId(), row.settingsTaken ? "b" : "a");
        EXPECT_EQ(sync.settingsUpdatedAt(), row.settingsTaken ? 2000 : 1000);
        EXPECT_EQ(findStats(d.local.records, "c") != nullptr, row.statsTaken);
        EXPECT_EQ(findStats(d.local.records, "a")->intimacy(), 50) << "never wiped";
        EXPECT_EQ(d.choices(), (row.voiceTaken ? Choices{{"a", "v2"}} : Choices{{"a", "v1"}}));
        EXPECT_TRUE(sync.dirty()) << "the part that did not read goes out again";
        EXPECT_EQ(sync.version(), 2);

        // No change is reported here: the mark left by the unread part is what lets this timed
        // attempt go once the interval is over.
        loop.advance(SyncService::kMinInterval);
        sync.maybeSync();
        settle();
        ASSERT_EQ(d.requests(), 2u);
        const Json again = d.sent(1)["data"];
        if (!row.settingsTaken) {
            EXPECT_EQ(again["settings"]["currentPetId"], "a");
        }
        if (!row.voiceTaken) {
            EXPECT_EQ(again["voice"]["choices"], (Json{{"a", "v1"}}));
        }
        EXPECT_EQ(again["stats"]["a"], record(1000, 50).toJson());
    }
}

TEST_F(SyncServiceTest, FailedExchangesAndRepliesChangeNothingLocal) {
    struct Row {
        const char* name;
        int status;
        std::string body;  // status 0: the transport fails
        std::string message;
        std::string logged;
    };
    // The failures come in layers: no reply at all, an HTTP error status, a reply with a code
    // other than 0, and a reply with code 0 whose inner data lacks a version or holds a list. The
    // last kind gives the caller a general message and puts the raw data in the log.
    const std::vector<Row> rows = {
        {"offline", 0, "", "网络连接失败，请稍后再试",
         "kibbo.sync: sync failed: 网络连接失败，请稍后再试"},
        {"server fault", 502, "", "服务器暂时出错，请稍后再试",
         "kibbo.sync: sync failed: 服务器暂时出错，请稍后再试"},
        {"refused", 200, R"({"code":1001,"message":"请求无效","data":{"field":"data"}})",
         "请求无效", "kibbo.sync: sync failed: 请求无效"},
        {"no version", 200, R"({"code":0,"message":"","data":{"data":{}}})", "同步失败，请稍后再试",
         R"(kibbo.sync: sync reply malformed: {"data":{}})"},
        {"data is not an object", 200, R"({"code":0,"message":"","data":{"version":3,"data":[]}})",
         "同步失败，请稍后再试", R"(kibbo.sync: sync reply malformed: {"version":3,"data":[]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log belongs to the fixture and is shared by the rows, while each row expects exactly
        // one line.
        log.clear();
        Device d(loop, meta(1000, 1000, 4));
        seedLocal(d);
        SyncService& sync = d.sync();
        sync.statsChanged();
        Future<ApiResult> result = sync.syncNow();
        settle();
        if (row.status == 0) {
            d.transport.fail(0, "connection refused");
        } else {
            d.transport.reply(0, row.status, row.body);
        }
        settle();
        ASSERT_TRUE(result.isReady());
        EXPECT_FALSE(result.value().isOk());
        EXPECT_EQ(result.value().message(), row.message);
        EXPECT_TRUE(sync.dirty());
        EXPECT_EQ(sync.version(), 4);
        EXPECT_FALSE(sync.lastSyncAt());
        EXPECT_EQ(d.local.state, LibraryState("a", {"a"}));
        EXPECT_EQ(d.local.records.size(), 2u);
        EXPECT_EQ(d.choices(), (Choices{{"a", "v1"}}));
        EXPECT_EQ(log.linesOf("kibbo.sync"), std::vector<std::string>{row.logged});
    }
}

TEST_F(SyncServiceTest, SettingsThatFailToApplyKeepTheirTimeAndStayMarked) {
    Device d(loop, meta(1000, 1000));
    seedLocal(d);
    // The reply's settings at 2000 beat the local 1000, but the apply fails. Keeping the time at
    // 1000 leaves the service's copy the newer one at the next merge; taking 2000 would pair the
    // new time with the old content.
    d.local.failSettings = true;
    SyncService& sync = d.sync();
    Future<ApiResult> result = sync.syncNow();
    settle();
    d.answer(
        0, 2,
        Json{{"settings", {{"updatedAt", 2000}, {"currentPetId", "b"}, {"adoptedPetIds", {"b"}}}},
             {"voice", {{"updatedAt", 2000}, {"choices", {{"a", "v2"}}}}}});
    settle();
    ASSERT_TRUE(result.isReady());
    EXPECT_TRUE(result.value().isOk()) << "the exchange itself worked";
    EXPECT_EQ(sync.settingsUpdatedAt(), 1000);
    // Voices are applied although the settings failed, so a failing settings apply does not hold
    // them back.
    EXPECT_EQ(d.choices(), (Choices{{"a", "v2"}}));
    EXPECT_TRUE(sync.dirty());
    EXPECT_EQ(log.linesOf("kibbo.sync"),
              std::vector<std::string>{"kibbo.sync: applying the synced doc failed: disk full"});
}

}  // namespace
}  // namespace kibbo
