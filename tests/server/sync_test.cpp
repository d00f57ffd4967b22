// The synced document of a user: merging by time, versions, refusals and parallel
// requests, on SQLite and PostgreSQL.
#include "server_harness.h"

#include <thread>
#include <vector>

namespace kibbo::server::test {
namespace {

using nlohmann::json;

// Only the time and intimacy vary between calls, so intimacy serves as a marker: when two records
// have the same time, it tells which of them was kept.
json stats(long long updatedAt, double intimacy = 50) {
    return {{"intimacy", intimacy},       {"satiety", 50},       {"health", 100},
            {"companionStartedAt", 1000}, {"interactionDay", 0}, {"todayInteractions", 0},
            {"updatedAt", updatedAt}};
}

json settings(long long updatedAt, const char* current) {
    // The current pet is also the single adopted one, which keeps the block consistent whichever
    // id a test passes.
    return {{"updatedAt", updatedAt},
            {"currentPetId", current},
            {"adoptedPetIds", json::array({current})}};
}

json voice(long long updatedAt, json choices) {
    return {{"updatedAt", updatedAt}, {"choices", std::move(choices)}};
}

class SyncTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
        // Reached only with a running server, because GTEST_SKIP returns from SetUp.
        token = server->signIn("13800138000")["token"];
    }

    // Merges a document as the fixture's user, or as the owner of another token when one is given.
    // The harness offers no PUT, so this opens its own client, which also lets several threads
    // call it at once. A failed connection is not reported here: the reply keeps status 0, so
    // callers have to check the status.
    Reply put(const json& doc, long long base = 0, const std::string& as = "") {
        httplib::Client client("127.0.0.1", server->port());
        std::string body = json{{"base_version", base}, {"data", doc}}.dump();
        auto result = client.Put("/api/kibbo/sync",
                                 {{"Authorization", "Bearer " + (as.empty() ? token : as)}}, body,
                                 "application/json; charset=utf-8");
        Reply reply;
        if (result) {
            reply.status = result->status;
            reply.body = json::parse(result->body, nullptr, false);
        }
        return reply;
    }

    std::unique_ptr<ServerHarness> server;
    std::string token;
};

TEST_P(SyncTest, FirstDocumentIsStoredAndAnUnchangedOneKeepsTheVersion) {
    json doc = {{"settings", settings(100, "builtin-vemira")},
                {"stats", {{"builtin-vemira", stats(100)}}},
                {"voice", nullptr}};
    Reply first = put(doc);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.data()["version"], 1);
    EXPECT_EQ(first.data()["data"], doc);

    // The version counts changes, not requests: the same document again merges to the same result
    // and stays at 1.
    Reply again = put(doc, 1);
    EXPECT_EQ(again.data()["version"], 1);
    // Null blocks and an empty stats object mean "nothing newer to offer", not "delete", so the
    // reply carries the full stored document.
    Reply empty = put({{"settings", nullptr}, {"stats", json::object()}, {"voice", nullptr}}, 1);
    EXPECT_EQ(empty.data()["version"], 1);
    EXPECT_EQ(empty.data()["data"], doc) << "another device starts from what is stored";
}

TEST_P(SyncTest, NewerBlocksAndRecordsWinOneByOne) {
    ASSERT_EQ(put({{"settings", settings(200, "a")},
                   {"stats", {{"a", stats(200, 10)}, {"b", stats(100, 10)}, {"d", stats(5)}}},
                   {"voice", voice(100, {{"a", "v1"}})}})
                  .status,
              200);
    // Settings lose with 150 against 200. Of the records, "a" ties at 200 and stays at intimacy 10
    // although 99 was sent, "b" wins with 101 against 100, "c" is new and "d" is not mentioned.
    // Voice wins with 300 against 100.
    Reply reply = put({{"settings", settings(150, "b")},
                       {"stats", {{"a", stats(200, 99)}, {"b", stats(101, 20)}, {"c", stats(1)}}},
                       {"voice", voice(300, json::array())}},
                      1);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Several blocks changed in one request, yet the version rises by one.
    EXPECT_EQ(reply.data()["version"], 2);
    const json merged = reply.data()["data"];
    EXPECT_EQ(merged["settings"], settings(200, "a")) << "older settings lose";
    EXPECT_EQ(merged["stats"]["a"], stats(200, 10)) << "an equal time keeps the stored record";
    EXPECT_EQ(merged["stats"]["b"], stats(101, 20));
    EXPECT_EQ(merged["stats"]["c"], stats(1));
    EXPECT_EQ(merged["stats"]["d"], stats(5)) << "records not sent stay";
    // Choices were sent as an empty list and come back as an empty object, so both spellings of
    // "none" are accepted and stored alike.
    EXPECT_EQ(merged["voice"], voice(300, json::object()));
}

TEST_P(SyncTest, RefusesMalformedDocumentsAndMissingTokens) {
    json good = {{"settings", nullptr}, {"stats", json::object()}, {"voice", nullptr}};
    // Has the length and alphabet of a real token but belongs to no session, so the refusal comes
    // from the lookup.
    EXPECT_EQ(put(good, 0, std::string(64, 'a')).status, 401);

    struct Case {
        json doc;
        const char* field;
    };
    // Each document breaks one rule, and the field gives the full path to it, including the pet
    // id. "Bad Id" fails as a key, with the record under it well formed, and 1.5 is a number but
    // not an integer. Blocks that are left out are no error, as the tests below rely on.
    const Case cases[] = {
        {{{"stats", {{"Bad Id", stats(1)}}}}, "data.stats.Bad Id"},
        {{{"stats", {{"a", {{"intimacy", "x"}}}}}}, "data.stats.a.intimacy"},
        {{{"settings", {{"updatedAt", 1}, {"currentPetId", nullptr}, {"adoptedPetIds", "a"}}}},
         "data.settings.adoptedPetIds"},
        {{{"voice", {{"updatedAt", 1.5}, {"choices", json::object()}}}}, "data.voice.updatedAt"},
        {json::array(), "data"},
    };
    for (const Case& c : cases) {
        Reply reply = put(c.doc);
        EXPECT_EQ(reply.status, 400) << c.field;
        EXPECT_EQ(reply.data()["field"], c.field);
    }
    // The body has no base_version either, but the answer is 404 and not 400 because the method is
    // turned away before the body is looked at.
    Reply noVersion = server->post("/api/kibbo/sync", good, token);
    EXPECT_EQ(noVersion.status, 404) << "sync is PUT only";
}

TEST_P(SyncTest, EachUserHasTheirOwnDocument) {
    ASSERT_EQ(put({{"stats", {{"a", stats(1)}}}}).status, 200);
    std::string other = server->signIn("13900139000")["token"];
    Reply theirs = put({{"stats", {{"b", stats(1)}}}}, 0, other);
    // A shared counter would give 2 here, since the first user has already stored a document.
    EXPECT_EQ(theirs.data()["version"], 1);
    EXPECT_EQ(theirs.data()["data"]["stats"], (json{{"b", stats(1)}}));
}

TEST_P(SyncTest, ParallelRequestsOfOneUserLoseNoChange) {
    constexpr int kDevices = 8;
    std::vector<std::thread> devices;
    for (int i = 0; i < kDevices; ++i) {
        // All eight send base version 0, which is out of date for every request but the first to
        // be merged. A stale base must therefore lead to a merge and not to a refusal. Each adds a
        // different pet, so a read and write that overlapped with another request would lose one.
        devices.emplace_back([this, i] {
            json doc = {{"stats", {{"pet-" + std::to_string(i), stats(1)}}}};
            EXPECT_EQ(put(doc).status, 200);
        });
    }
    for (auto& d : devices) {
        d.join();
    }
    // An empty document changes nothing, so this put serves as a read of the final state.
    Reply final = put(json::object());
    EXPECT_EQ(final.data()["version"], kDevices) << "every merge changed the document once";
    EXPECT_EQ(final.data()["data"]["stats"].size(), static_cast<std::size_t>(kDevices));
}

TEST_P(SyncTest, ParallelRequestsKeepTheNewestOfEveryBlock) {
    constexpr int kDevices = 8;
    std::vector<std::thread> devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.emplace_back([this, i] {
            const std::string pet = "pet-" + std::to_string(i);
            // The times run in opposite directions: settings rise from 100 to 107 while voice
            // falls from 200 to 193. Device 7 therefore has the newest settings and stats, device
            // 0 the newest voice, and no single request holds the whole expected result. Taking
            // the last or the newest document as a whole would fail in any order of arrival.
            json doc = {{"settings", settings(100 + i, pet.c_str())},
                        {"stats", {{"shared", stats(10 + i, i)}}},
                        {"voice", voice(200 - i, {{pet, "v"}})}};
            EXPECT_EQ(put(doc).status, 200);
        });
    }
    for (auto& d : devices) {
        d.join();
    }
    const json stored = put(json::object()).data()["data"];
    EXPECT_EQ(stored["settings"], settings(100 + kDevices - 1, "pet-7"));
    EXPECT_EQ(stored["stats"]["shared"], stats(10 + kDevices - 1, kDevices - 1));
    EXPECT_EQ(stored["voice"], voice(200, {{"pet-0", "v"}}));
}

TEST_P(SyncTest, OversizedAndMisshapenDocumentsAreRefusedWithAnEnvelope) {
    // The text alone is 1 MiB, so the JSON around it pushes the body over the limit. Sync thus
    // keeps the smaller limit and not the 5 MiB that events allows.
    json oversized = {{"voice", voice(1, {{"a", std::string(1024 * 1024, 'x')}})}};
    Reply tooLarge = put(oversized);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.code(), 1004);
    EXPECT_FALSE(tooLarge.body.value("message", "").empty());

    // Two values that are not objects, and an object whose stats is a list; all must be refused as
    // bad input and not end in a server error.
    for (const json& data : {json("text"), json(7), json{{"stats", json::array()}}}) {
        Reply misshapen = put(data);
        EXPECT_EQ(misshapen.status, 400) << data;
        EXPECT_EQ(misshapen.code(), 1001) << data;
        EXPECT_FALSE(misshapen.body.value("message", "").empty()) << data;
        EXPECT_TRUE(misshapen.data().contains("field")) << data;
    }
    Reply stored = put(json::object());
    // Version 0 is the state of a user who has stored nothing. Reading it through an empty put
    // does not create a first version either.
    EXPECT_EQ(stored.data()["version"], 0) << "nothing refused was stored";
}

INSTANTIATE_TEST_SUITE_P(Db, SyncTest, ::testing::Values(Backend::kSqlite, Backend::kPostgresql),
                         backendName);

}  // namespace
}  // namespace kibbo::server::test
