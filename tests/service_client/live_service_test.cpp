// The pet window's service objects against a real kibbo-server through Qt Network: the
// greeting, a sign-in with the texted code, events delivered once, and a token revoked on
// the server signing the app out at its next call.
#include "app/pet_window/account_keeper.h"
#include "core/async/future.h"
#include "core/log.h"
#include "platform/qt_http_transport.h"
#include "platform/qt_loop.h"
#include "qt_test_support.h"
#include "server_harness.h"
#include "services/account_store.h"
#include "services/account_sync.h"
#include "services/api_client.h"
#include "services/device_identity.h"
#include "services/telemetry_queue.h"

#include <gtest/gtest.h>
#include <QHostAddress>
#include <QTcpServer>

#include <filesystem>
#include <memory>
#include <string>

namespace kibbo {
namespace {

using server::test::Backend;
using server::test::ServerHarness;

// Wires the client objects together as an app would, around a server running in the test process.
// Members are destroyed in reverse order, so the keeper goes first, then the store, telemetry,
// client and device identity it was built from, and the transport and server after those.
class LiveService : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready()) << server.skipReason();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kibbo-client-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        device = std::make_unique<DeviceIdentity>(folder);
        // The client and the keeper need each other: the client asks the keeper for the token, and
        // the keeper is built on the client. The callbacks look the keeper up at call time, and
        // the null check yields no token until it exists.
        api = std::make_unique<ApiClient>(
            transport,
            apiBaseFrom(("http://127.0.0.1:" + std::to_string(server.port()) + "/").c_str()),
            [this] { return keeper ? keeper->token() : std::nullopt; },
            [this](const std::string& token) { keeper->expired(token); });
        // The send callback reads the device id at each delivery, so events are filed under the
        // same id that countForDevice() queries.
        telemetry = std::make_unique<TelemetryQueue>(
            folder, [this](Json events) { return api->events(device->id(), std::move(events)); });
        store = std::make_unique<AccountStore>(folder);
        // Sign-in events reach the telemetry queue through the track callback. This is how a
        // "login" event appears in the database although no test records one itself.
        keeper = std::make_unique<AccountKeeper>(AccountKeeper::Parts{
            .api = *api,
            .deviceId = device->id(),
            .deviceName = "test-desk",
            .store = *store,
            .sync = sync,
            .track = [this](const std::string& event) { telemetry->track(event); },
            .onView = {},
            .afterSync = {},
        });
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    template <class T>
    T await(Future<T> f) {
        // The wait is bounded, so a reply that never comes is reported as a failure. EXPECT is
        // needed because the function returns a value.
        EXPECT_TRUE(test::spinUntil([&] { return f.isReady(); }, 15000));
        return f.value();
    }
    // The rows `sql` counts for this device (bound as :d).
    long long countForDevice(const std::string& sql) {
        // Starting at -1 keeps a query that fills in nothing from passing as a count of zero.
        long long n = -1;
        // soci::use binds a reference, so the id needs a named variable that lives until the
        // statement has run.
        std::string id = device->id();
        server.db().withSession(
            [&](soci::session& s) { s << sql, soci::use(id, "d"), soci::into(n); });
        return n;
    }

    LogCapture log;
    QtLoop loop;
    ServerHarness server{Backend::kSqlite};
    std::string folder;
    QtHttpTransport transport;
    NoCloudSync sync;
    std::unique_ptr<DeviceIdentity> device;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<TelemetryQueue> telemetry;
    std::unique_ptr<AccountStore> store;
    std::unique_ptr<AccountKeeper> keeper;
};

TEST_F(LiveService, GreetsSignsInWithTheTextedCodeAndDeliversEventsOnce) {
    ApiResult hello = await(api->hello(device->id(), "Linux 6.1.0"));
    ASSERT_TRUE(hello.isOk()) << hello.message();
    EXPECT_EQ(
        countForDevice("SELECT COUNT(*) FROM devices WHERE device_id = :d AND os = 'Linux 6.1.0'"),
        1);

    // Recorded before the sign-in and not yet sent; the flush further down delivers it together
    // with the login event.
    telemetry->track("app_start", std::nullopt, Json{{"version", "1.0.6"}});
    AccountReply sent = await(keeper->sendSms("13800138000"));
    EXPECT_EQ(sent, (AccountReply{true, "", 60}));
    // An immediate second request for the same number is refused. The text is the one the client
    // uses for HTTP 429, and the reply carries no number this time.
    AccountReply again = await(keeper->sendSms("13800138000"));
    EXPECT_EQ(again, (AccountReply{false, "操作太频繁，请稍后再试", std::nullopt}));

    // A wrong code is refused with a message to show, and the attempt does not use up the texted
    // code: the login after it succeeds.
    AccountReply wrong = await(keeper->login("13800138000", "abc"));
    EXPECT_FALSE(wrong.ok);
    EXPECT_FALSE(wrong.message.empty());
    AccountReply in = await(keeper->login("13800138000", server.lastCode("13800138000")));
    ASSERT_TRUE(in.ok) << in.message;
    EXPECT_EQ(keeper->view().phoneMasked, "138****8000");
    ASSERT_TRUE(keeper->token().has_value());
    // The token in memory and the one on disk must agree, or the next start would use a different
    // sign-in.
    EXPECT_EQ(store->readToken(), keeper->token());

    await(telemetry->flush());
    EXPECT_EQ(telemetry->pendingCount(), 0u);
    // The two rows are the app_start recorded above and the login added by the keeper. A repeated
    // delivery would raise the count.
    EXPECT_EQ(countForDevice("SELECT COUNT(*) FROM events WHERE device_id = :d AND name IN "
                             "('app_start', 'login')"),
              2);
    // This runs last so that the captured lines cover the sign-in as well as the flush.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(*keeper->token()), std::string::npos) << line;
    }
}

TEST_F(LiveService, ATokenRevokedOnTheServerSignsTheAppOutAtItsNextCall) {
    await(keeper->sendSms("13900139000"));
    ASSERT_TRUE(await(keeper->login("13900139000", server.lastCode("13900139000"))).ok);
    // A copy is taken because the keeper gives up its token once it is refused, and the log check
    // at the end still needs it.
    std::string token = *keeper->token();
    // The logout is posted through the harness, past the keeper, so the app still believes it is
    // signed in when it makes its next call.
    ASSERT_EQ(server.post("/api/kibbo/auth/logout", std::string("{}"), token).status, 200);

    // The refusal reaches the keeper through the client's expired callback, and by the time the
    // result is awaited both the memory and the stored file have lost the token.
    ApiResult refused = await(api->putSync(
        0, Json{{"settings", nullptr}, {"stats", Json::object()}, {"voice", nullptr}}));
    ASSERT_TRUE(refused.error());
    EXPECT_EQ(refused.message(), "登录已过期，请重新登录");
    EXPECT_FALSE(keeper->signedIn());
    EXPECT_FALSE(store->readToken().has_value());
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

TEST_F(LiveService, TheQtTransportReportsARefusedConnectionAndAnAnswerThatIsNotAnEnvelope) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed, a connection to that port
    // is refused at once instead of timing out.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there now
    ApiClient gone(transport, "http://127.0.0.1:" + std::to_string(port),
                   [] { return std::nullopt; });
    TelemetryQueue queue(folder, [&gone, this](Json events) {
        return gone.events(device->id(), std::move(events));
    });
    queue.track("heartbeat");
    // The flush finishes even though delivery fails, and the event stays queued for a later
    // attempt.
    await(queue.flush());
    EXPECT_EQ(queue.pendingCount(), 1u);

    ApiResult refused = await(gone.hello(device->id(), "Linux"));
    ASSERT_TRUE(refused.offline());
    EXPECT_EQ(refused.message(), "网络连接失败，请稍后再试");

    // The real service's 404 carries an envelope: a service error, not offline.
    ApiResult missing = await(api->call("GET", "/api/kibbo/nothing-here"));
    ASSERT_TRUE(missing.error()) << missing.message();
    EXPECT_EQ(missing.error()->code, 1002);
}

// The service goes away while the app is used and comes back: what was recorded meanwhile
// is delivered once, nothing twice.
TEST_F(LiveService, EventsRecordedWhileTheServiceIsDownAreDeliveredOnceWhenItReturns) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ApiClient gone(transport, "http://127.0.0.1:" + std::to_string(port),
                   [] { return std::nullopt; });
    // The queue's callback captures this flag by reference, so changing it redirects the same
    // queue, with its kept events, to the running server.
    bool down = true;
    TelemetryQueue queue(folder, [&](Json events) {
        return down ? gone.events(device->id(), std::move(events))
                    : api->events(device->id(), std::move(events));
    });
    const auto delivered = [this] {
        // All event names count here. The keeper is not used in this test, so no login event adds
        // to the number.
        return countForDevice("SELECT COUNT(*) FROM events WHERE device_id = :d");
    };

    queue.track("app_start");
    // This event fails once alone and again with the later two, so the test also covers events
    // that were tried more than once.
    await(queue.flush());
    queue.track("interact", "builtin-ragdoll", Json{{"kind", "feed"}});
    queue.track("heartbeat");
    await(queue.flush());
    // The three are app_start, interact and the first heartbeat.
    EXPECT_EQ(queue.pendingCount(), 3u) << "kept while the service is down";
    EXPECT_EQ(delivered(), 0);

    down = false;
    queue.track("heartbeat");
    await(queue.flush());
    EXPECT_EQ(queue.pendingCount(), 0u);
    // Three kept events plus the new heartbeat make four. The two heartbeats stay separate rows,
    // so equal names are not merged.
    EXPECT_EQ(delivered(), 4);
    await(queue.flush());
    EXPECT_EQ(delivered(), 4) << "nothing delivered twice";
}

}  // namespace
}  // namespace kibbo
