// Device greetings and event batches, on SQLite and PostgreSQL.
#include "server_harness.h"

#include <thread>
#include <vector>

namespace kibbo::server::test {
namespace {

using nlohmann::json;

// Posts event batches and device greetings to a server made anew for each test, then checks the
// stored rows with SQL. Events are told apart by their uid, so a batch can be sent again, or
// overlap another, without adding rows. A token ties events and devices to a user but is optional
// on both calls. The harness clock supplies the time that passes between two greetings.
class EventsDeviceTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
    }

    // An empty token stands for a signed-out app; the events are then stored without a user.
    Reply sendEvents(const std::string& device, const json& events, const std::string& token = "") {
        return server->post("/api/kibbo/events", json{{"device_id", device}, {"events", events}},
                            token);
    }

    // Starts at -1 so that a count that was never read cannot be mistaken for an empty table.
    long long count(const std::string& sql) {
        long long n = -1;
        server->db().withSession([&](soci::session& s) { s << sql, soci::into(n); });
        return n;
    }

    // Every record gets a new uid, so two batches never overlap unless a test reuses the records.
    // Timestamps count up from 1000: batch(3) gives 1000, 1001 and 1002.
    static json batch(int size) {
        json events = json::array();
        for (int i = 0; i < size; ++i) {
            events.push_back({{"uid", testUuid()}, {"name", "heartbeat"}, {"ts", 1000 + i}});
        }
        return events;
    }

    std::unique_ptr<ServerHarness> server;
};

TEST_P(EventsDeviceTest, RecordsAreStoredWithTheirFields) {
    const std::string device = testUuid();
    // Only the second event has a pet_id; both must be stored.
    json events = {{{"uid", testUuid()},
                    {"name", "app_start"},
                    {"ts", 1700000000123},
                    {"props", {{"version", "1.0.6"}}}},
                   {{"uid", testUuid()},
                    {"name", "interact"},
                    {"ts", 1700000000456},
                    {"pet_id", "builtin-vemira"},
                    {"props", {{"kind", "drag"}}}}};
    Reply reply = sendEvents(device, events);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.data(), (json{{"stored", 2}}));

    std::string deviceId, name, petId, props;
    long long ts = 0;
    // Starts as i_ok so that the i_null expected below has to come from the row. SOCI also needs
    // an indicator here, as it throws when a null is fetched without one.
    soci::indicator userInd = soci::i_ok;
    long long user = 0;
    std::string uid = events[1]["uid"];
    server->db().withSession([&](soci::session& s) {
        s << "SELECT device_id, name, ts, pet_id, props, user_id FROM events WHERE uid = :u",
            soci::use(uid), soci::into(deviceId), soci::into(name), soci::into(ts),
            soci::into(petId), soci::into(props), soci::into(user, userInd);
    });
    EXPECT_EQ(deviceId, device);
    EXPECT_EQ(name, "interact");
    EXPECT_EQ(ts, 1700000000456);
    EXPECT_EQ(petId, "builtin-vemira");
    // Compared as parsed JSON, so spacing in the stored text does not matter.
    EXPECT_EQ(json::parse(props), (json{{"kind", "drag"}}));
    EXPECT_EQ(userInd, soci::i_null) << "sent without a token";
}

TEST_P(EventsDeviceTest, ABatchSentTwiceIsStoredOnce) {
    const std::string device = testUuid();
    json events = batch(3);
    EXPECT_EQ(sendEvents(device, events).data()["stored"], 3);
    // Adds one new record to three known ones. "stored" counts only new rows, so the answer is 1
    // and the total 3 + 1 = 4.
    events.push_back(batch(1)[0]);
    EXPECT_EQ(sendEvents(device, events).data()["stored"], 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 4);
}

TEST_P(EventsDeviceTest, EventsCarryTheSignedInUserAndARefusedTokenIsAnonymous) {
    json in = server->signIn("13800138000");
    std::string token = in["token"];
    const std::string device = testUuid();
    ASSERT_EQ(sendEvents(device, batch(2), token).status, 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE user_id = " +
                    std::to_string(in["user"]["id"].get<long long>())),
              2);

    ASSERT_EQ(server->post("/api/kibbo/auth/logout", std::string("{}"), token).status, 200);
    // Telemetry must not be lost because the token it came with was revoked meanwhile.
    Reply late = sendEvents(device, batch(1), token);
    EXPECT_EQ(late.status, 200);
    // Exactly one row has no user: the two sent before the logout keep theirs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE user_id IS NULL"), 1);
}

TEST_P(EventsDeviceTest, OverlappingBatchesInParallelAreStoredExactlyOnce) {
    constexpr int kThreads = 6;
    json events = batch(60);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run;
        // events is shared by reference and only read.
        threads.emplace_back([&, t] {
            // Each thread sends a different window of the same records, twice.
            json part(events.begin() + t * 5, events.begin() + t * 5 + 30);
            for (int round = 0; round < 2; ++round) {
                // A new device id on every send shows that duplicates are found by uid and not by
                // device.
                EXPECT_EQ(sendEvents(testUuid(), part).status, 200);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Windows of 30 start at 0, 5, up to 25, so together they cover records 0 to 54: 5 * 5 + 30 =
    // 55 rows. The last five of the 60 are never sent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), (kThreads - 1) * 5 + 30);
}

TEST_P(EventsDeviceTest, HelloRemembersTheDeviceAndItsLastUser) {
    // Sent in upper case and looked up below in lower case, so the server must normalise the id
    // before storing it.
    const std::string device = "0B9A6C1E-1111-4222-8333-444455556666";
    json hello = {{"device_id", device}, {"os", "Linux 6.1"}, {"app_version", "1.0.6"}};
    std::string token = server->signIn("13800138000")["token"];
    ASSERT_EQ(server->post("/api/kibbo/device/hello", hello, token).status, 200);
    server->clock().advanceMs(5000);
    hello["os"] = "Linux 6.2";
    // The second greeting has a new os and no token: it must update the same row and leave its
    // user alone.
    ASSERT_EQ(server->post("/api/kibbo/device/hello", hello).status, 200);

    std::string os;
    long long firstSeen = 0, lastSeen = 0, user = 0;
    // Starts as i_null, so i_ok can only come from a user id in the row.
    soci::indicator userInd = soci::i_null;
    server->db().withSession([&](soci::session& s) {
        s << "SELECT os, first_seen, last_seen, user_id FROM devices"
             " WHERE device_id = '0b9a6c1e-1111-4222-8333-444455556666'",
            soci::into(os), soci::into(firstSeen), soci::into(lastSeen), soci::into(user, userInd);
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM devices"), 1);
    EXPECT_EQ(os, "Linux 6.2");
    // first_seen stays at the first greeting while last_seen moves on by the 5000 ms the clock was
    // advanced.
    EXPECT_EQ(lastSeen - firstSeen, 5000);
    EXPECT_EQ(userInd, soci::i_ok) << "a signed-out greeting keeps the last user";
}

INSTANTIATE_TEST_SUITE_P(Db, EventsDeviceTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgresql), backendName);

}  // namespace
}  // namespace kibbo::server::test
