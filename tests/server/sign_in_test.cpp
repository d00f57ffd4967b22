// Text-message codes, sign-in and tokens, on SQLite and PostgreSQL.
#include "server_harness.h"
#include "util/crypto.h"

#include <atomic>
#include <thread>
#include <vector>

namespace kibbo::server::test {
namespace {

using nlohmann::json;

const std::string kPhone = "13800138000";

// The size check is needed too: an empty string has no character outside the alphabet and would
// pass the search alone.
bool allOf(const std::string& text, std::size_t size, const char* alphabet) {
    return text.size() == size && text.find_first_not_of(alphabet) == std::string::npos;
}

class SignInTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
    }

    Reply sendCode(const std::string& phone = kPhone) {
        return server->post("/api/kibbo/sms/send", json{{"phone", phone}});
    }
    Reply login(const std::string& code, const std::string& phone = kPhone) {
        // Every login names a new device id, so no test here depends on signing in again from the
        // same device.
        return server->post("/api/kibbo/auth/login", json{{"phone", phone},
                                                          {"code", code},
                                                          {"device_id", testUuid()},
                                                          {"device_name", "desk"}});
    }
    Reply logout(const std::string& token) {
        // The explicit std::string selects the raw-body overload; a bare literal would convert
        // equally well to the JSON one.
        return server->post("/api/kibbo/auth/logout", std::string("{}"), token);
    }

    std::unique_ptr<ServerHarness> server;
};

TEST_P(SignInTest, CodeFromTheLogSignsInAndLogoutRevokesTheToken) {
    Reply sent = sendCode();
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.data(), (json{{"retry_after", 60}}));
    std::string code = server->lastCode(kPhone);
    EXPECT_TRUE(allOf(code, 6, "0123456789")) << code;

    Reply in = login(code);
    ASSERT_EQ(in.status, 200) << in.body;
    std::string token = in.data()["token"];
    EXPECT_TRUE(allOf(token, 64, "0123456789abcdef")) << token;
    json user = in.data()["user"];
    EXPECT_TRUE(user["id"].is_number_integer());
    // Both values derive from 13800138000: the default name ends in the last four digits, and the
    // mask keeps the first three and last four.
    EXPECT_EQ(user["name"], "用户8000");
    EXPECT_EQ(user["phone_masked"], "138****8000");

    EXPECT_EQ(logout(token).status, 200);
    // The same token a second time: 401 shows that the first call ended the session on the server
    // and did not merely answer 200.
    Reply again = logout(token);
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(again.code(), 1003);
}

TEST_P(SignInTest, SecondSignInFindsTheSameUserWithANewToken) {
    json first = server->signIn(kPhone);
    // Moves past the 60-second wait between codes for one phone; without it the second signIn
    // would get a 429. The other number below needs no such step, since the wait is counted per
    // phone.
    server->clock().advanceMs(61'000);
    json second = server->signIn(kPhone);
    EXPECT_EQ(first["user"]["id"], second["user"]["id"]);
    EXPECT_NE(first["token"], second["token"]);
    json other = server->signIn("13900139000");
    EXPECT_NE(other["user"]["id"], first["user"]["id"]);
    // Both sessions of the first user stay valid until each signs out.
    EXPECT_EQ(logout(first["token"]).status, 200);
    EXPECT_EQ(logout(second["token"]).status, 200);
}

TEST_P(SignInTest, OneCodeAMinutePerPhone) {
    ASSERT_EQ(sendCode().status, 200);
    std::string firstCode = server->lastCode(kPhone);
    // Half of the 60-second wait, so the refusal has to report the remaining 30 seconds, in the
    // body and in the Retry-After header alike.
    server->clock().advanceMs(30'000);
    Reply early = sendCode();
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.code(), 1005);
    EXPECT_EQ(early.data()["retry_after"], 30);
    EXPECT_EQ(early.headers.find("Retry-After")->second, "30");
    EXPECT_EQ(sendCode("13900139000").status, 200) << "another phone is not held up";
    // One text for each phone; the refused request must not have sent any.
    EXPECT_EQ(server->smsCount(), 2U);

    // Exactly 60 seconds after the first code, so this also checks that the wait ends on the full
    // minute and not after it.
    server->clock().advanceMs(30'000);
    ASSERT_EQ(sendCode().status, 200);
    std::string secondCode = server->lastCode(kPhone);
    // Two random codes can be equal, and then the old one would rightly sign in. When they differ,
    // this wrong try counts against the new code but does not void it.
    if (secondCode != firstCode) {
        EXPECT_EQ(login(firstCode).code(), 2002) << "a new code replaces the old one";
    }
    EXPECT_EQ(login(secondCode).status, 200);
}

TEST_P(SignInTest, CodeExpiresAfterFiveMinutes) {
    ASSERT_EQ(sendCode().status, 200);
    // Exactly five minutes, so the last valid moment lies before this one.
    server->clock().advanceMs(5 * 60'000);
    Reply late = login(server->lastCode(kPhone));
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.code(), 2003);
}

TEST_P(SignInTest, FiveWrongCodesVoidTheCode) {
    ASSERT_EQ(sendCode().status, 200);
    std::string code = server->lastCode(kPhone);
    // Picks a code that is sure to differ from the real one, even if that happens to be 000000.
    std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(login(wrong).code(), 2002) << "try " << i;
    }
    // The fifth wrong try already answers 2004 and not 2002. The right code then gets the same
    // answer, so guessing cannot continue once the limit is reached.
    EXPECT_EQ(login(wrong).code(), 2004);
    Reply right = login(code);
    EXPECT_EQ(right.status, 400);
    EXPECT_EQ(right.code(), 2004);
}

TEST_P(SignInTest, CodeWorksOnceAndOnlyForItsPhone) {
    ASSERT_EQ(sendCode().status, 200);
    std::string code = server->lastCode(kPhone);
    // No code was sent to this number, hence 2001. The attempt must leave the real owner's code
    // usable, which the next login checks.
    EXPECT_EQ(login(code, "13900139000").code(), 2001);
    EXPECT_EQ(login(code).status, 200);
    // A used code answers like one that was never sent, not like a wrong one (2002).
    Reply reused = login(code);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.code(), 2001);
}

TEST_P(SignInTest, SecretsAreStoredOnlyAsHashes) {
    ASSERT_EQ(sendCode().status, 200);
    std::string code = server->lastCode(kPhone);
    std::string storedCode;
    server->db().withSession([&](soci::session& s) {
        s << "SELECT code_hash FROM sms_codes WHERE phone = :p", soci::use(kPhone),
            soci::into(storedCode);
    });
    // Searches inside the stored value instead of comparing the two, so a code kept with a prefix
    // or suffix would be noticed as well.
    EXPECT_EQ(storedCode.find(code), std::string::npos);

    std::string token = login(code).data()["token"];
    // Starting at -1 means a query that fills in nothing cannot pass for a count of 0.
    long long plain = -1;
    long long hashed = -1;
    server->db().withSession([&](soci::session& s) {
        s << "SELECT COUNT(*) FROM sessions WHERE token_hash = :t", soci::use(token),
            soci::into(plain);
        // Needs a name of its own because soci::use binds to a variable, which has to live until
        // the statement has run.
        std::string hash = sha256Hex(token);
        s << "SELECT COUNT(*) FROM sessions WHERE token_hash = :t", soci::use(hash),
            soci::into(hashed);
    });
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(hashed, 1);
}

TEST_P(SignInTest, EndpointsNeedingAUserRefuseMissingOrUnknownTokens) {
    std::string token = server->signIn(kPhone)["token"];
    // In turn: no header at all, a token of the right shape that was never issued, and a real
    // token with one character too many, which rules out matching by prefix.
    for (const std::string& bad : {std::string(), std::string(64, 'a'), token + "0"}) {
        Reply reply = logout(bad);
        EXPECT_EQ(reply.status, 401) << bad;
        EXPECT_EQ(reply.code(), 1003);
        EXPECT_EQ(reply.body.value("message", ""), "请先登录");
    }
    // Uses its own client because the harness always writes "Bearer" with a capital. It comes
    // last, since this successful logout ends the session that the token belongs to.
    httplib::Client client("127.0.0.1", server->port());
    auto lowerScheme = client.Post("/api/kibbo/auth/logout", {{"Authorization", "bearer " + token}},
                                   "{}", "application/json");
    ASSERT_TRUE(lowerScheme);
    EXPECT_EQ(lowerScheme->status, 200);
}

TEST_P(SignInTest, ConcurrentRequestsForOnePhoneTextOneCode) {
    constexpr int kRequests = 8;
    std::atomic<int> sent{0};
    std::atomic<int> limited{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        // The threads share only the atomics and the harness, and each request opens its own
        // client. Capturing by reference holds because all are joined before the test returns.
        threads.emplace_back([&] {
            int status = sendCode().status;
            (status == 200 ? sent : limited)++;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // The clock stands still, so all eight requests fall into the same minute. Checking for a
    // recent code and storing a new one must therefore act as one step, or two requests could both
    // find none and send.
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(limited, kRequests - 1);
    EXPECT_EQ(server->smsCount(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Db, SignInTest, ::testing::Values(Backend::kSqlite, Backend::kPostgresql),
                         backendName);

}  // namespace
}  // namespace kibbo::server::test
