/*
 * Drives the API client through a fake transport and a hand-turned loop, so neither a network nor
 * real time is involved. A test scripts the transport's answer, makes a call, turns the loop and
 * examines the result, which is either ok, an error from the service or offline. The other outputs
 * are checked as well: the requests as sent, the tokens reported as refused and the log lines,
 * which must not contain the token. A table of answers covers how status and body together decide
 * the result, and separate tests cover headers, failures, the time limit and the base address.
 */
#include "services/api_client.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBase = "http://service.test";
constexpr const char* kToken = "tok-5f1c9a0e7d3b";

class ApiClientTest : public testing::Test {
  protected:
    // Turns the loop without moving the clock, so it suits calls whose answer is already scripted.
    // A call left open would fail the readiness check.
    ApiResult run(Future<ApiResult> call) {
        loop.runUntilIdle();
        EXPECT_TRUE(call.isReady());
        return call.value();
    }
    // Asserts that no log line carries the token.
    void expectTokenNeverLogged() {
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        }
    }

    LogCapture log;
    ManualLoop loop;
    test::FakeHttpTransport transport;
    // The client asks for this at each request, so a test can change it between calls.
    std::optional<std::string> token;
    // Collects what the client passes to its refusal callback: the token itself, once for each
    // refusal.
    std::vector<std::string> refused;
    // Declared last because its callbacks use the token and the refused list, which must be alive
    // as long as the client is.
    ApiClient api{transport, kBase, [this] { return token; },
                  [this](const std::string& t) { refused.push_back(t); }};
};

enum class Kind { ok, offline, error };

// Fields that do not apply to a row's kind are not compared: an ok row's code and text, for
// example, are placeholders.
struct EnvelopeCase {
    const char* name;
    int status;
    std::string body;
    bool withToken;
    Kind kind;
    std::int64_t code = 0;    // error
    std::string text;         // error: message; offline: detail
    Json data = nullptr;      // ok and error
    std::string userMessage;  // message()
    bool refusesToken = false;
};

class ApiEnvelope : public ApiClientTest, public testing::WithParamInterface<EnvelopeCase> {};

TEST_P(ApiEnvelope, AnswerBecomesItsResult) {
    const EnvelopeCase& c = GetParam();
    if (c.withToken) {
        token = kToken;
    }
    // The case is captured by reference, which holds because the parameter outlives the test body.
    transport.answer = [&c](const HttpRequest&) { return HttpReply{c.status, c.body}; };
    ApiResult result = run(api.sendSms("13800138000"));
    // The accessor for the expected kind must be non-null before its fields are read, hence ASSERT
    // in each branch.
    switch (c.kind) {
        case Kind::ok:
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.ok()->data, c.data);
            break;
        case Kind::offline:
            ASSERT_TRUE(result.offline());
            // The detail is for diagnosis, such as "HTTP 502"; the user's text is separate and
            // comes from message(), checked below.
            EXPECT_EQ(result.offline()->detail, c.text);
            break;
        case Kind::error:
            ASSERT_TRUE(result.error());
            EXPECT_EQ(result.error()->code, c.code);
            EXPECT_EQ(result.error()->message, c.text);
            EXPECT_EQ(result.error()->data, c.data);
            break;
    }
    EXPECT_EQ(result.message(), c.userMessage);
    // Comparing the whole list also catches a token reported twice, or reported when none was
    // sent.
    EXPECT_EQ(refused,
              c.refusesToken ? std::vector<std::string>{kToken} : std::vector<std::string>{});
    expectTokenNeverLogged();
}

// The fixed texts for a 401, for an answer that is no usable envelope, and for an exchange that
// failed. Invalid UTF-8 falls under the last, although an answer did arrive.
const std::string kExpired = "登录已过期，请重新登录";
const std::string kServer = "服务器暂时出错，请稍后再试";
const std::string kNetwork = "网络连接失败，请稍后再试";

// The status decides first for 401, 429 and 5xx. A 401 is an expired sign-in even with an empty
// body, where the code becomes 1003; a 429 always yields code 429, dropping the envelope's 1005
// and its data; a 502 is offline even with code 0 inside. For the other statuses the envelope
// decides: a 404 with code 0 is ok, and a 200 with code 7 is an error. The code must be a JSON
// integer, so "0" and 0.0 are not accepted. A missing, empty or non-text message is replaced by
// one quoting the code.
INSTANTIATE_TEST_SUITE_P(
    Rows, ApiEnvelope,
    testing::Values(
        EnvelopeCase{"ok", 200, R"({"code":0,"message":"","data":{"retry_after":60}})", true,
                     Kind::ok, 0, "", Json{{"retry_after", 60}}, ""},
        EnvelopeCase{"okWithoutData", 200, R"({"code":0})", false, Kind::ok, 0, "", nullptr, ""},
        EnvelopeCase{"notFoundWithCodeZero", 404, R"({"code":0,"data":[1]})", false, Kind::ok, 0,
                     "", Json::array({1}), ""},
        EnvelopeCase{"notJson", 200, "<html>busy</html>", false, Kind::offline, 0, "HTTP 200",
                     nullptr, kServer},
        EnvelopeCase{"emptyBody", 200, "", false, Kind::offline, 0, "HTTP 200", nullptr, kServer},
        EnvelopeCase{"aList", 200, "[0]", false, Kind::offline, 0, "HTTP 200", nullptr, kServer},
        EnvelopeCase{"codeAsText", 200, R"({"code":"0","data":1})", false, Kind::offline, 0,
                     "HTTP 200", nullptr, kServer},
        EnvelopeCase{"codeAsReal", 200, R"({"code":0.0})", false, Kind::offline, 0, "HTTP 200",
                     nullptr, kServer},
        EnvelopeCase{"nestedTooDeep", 200, std::string(5000, '[') + std::string(5000, ']'), false,
                     Kind::offline, 0, "HTTP 200", nullptr, kServer},
        EnvelopeCase{"badGatewayWithEnvelope", 502, R"({"code":0,"data":1})", false, Kind::offline,
                     0, "HTTP 502", nullptr, kServer},
        EnvelopeCase{"serverErrorEnvelope", 500, R"({"code":1000,"message":"内部错误"})", true,
                     Kind::offline, 0, "HTTP 500", nullptr, kServer},
        EnvelopeCase{"malformedUtf8", 200, "{\"code\":0,\"data\":\"\xff\xfe\"}", false,
                     Kind::offline, 0, "the answer is not valid UTF-8", nullptr, kNetwork},
        EnvelopeCase{"unauthorizedWithToken", 401, R"({"code":2001,"message":"whatever"})", true,
                     Kind::error, 2001, kExpired, nullptr, kExpired, true},
        EnvelopeCase{"unauthorizedWithoutToken", 401, R"({"code":2001,"message":"whatever"})",
                     false, Kind::error, 2001, kExpired, nullptr, kExpired, false},
        EnvelopeCase{"unauthorizedEmptyBody", 401, "", true, Kind::error, 1003, kExpired, nullptr,
                     kExpired, true},
        EnvelopeCase{"tooOften", 429, R"({"code":1005,"message":"slow","data":{"retry_after":42}})",
                     false, Kind::error, 429, "操作太频繁，请稍后再试", nullptr,
                     "操作太频繁，请稍后再试"},
        EnvelopeCase{"tooOftenWithoutEnvelope", 429, "x", false, Kind::error, 429,
                     "操作太频繁，请稍后再试", nullptr, "操作太频繁，请稍后再试"},
        EnvelopeCase{"refusedWithMessage", 400,
                     R"({"code":1001,"message":"手机号格式不对","data":{"field":"phone"}})", false,
                     Kind::error, 1001, "手机号格式不对", Json{{"field", "phone"}},
                     "手机号格式不对"},
        EnvelopeCase{"emptyMessage", 200, R"({"code":7,"message":""})", false, Kind::error, 7,
                     "请求失败（7）", nullptr, "请求失败（7）"},
        EnvelopeCase{"messageIsANumber", 200, R"({"code":7,"message":12})", false, Kind::error, 7,
                     "请求失败（7）", nullptr, "请求失败（7）"},
        EnvelopeCase{"messageMissing", 400, R"({"code":-3})", false, Kind::error, -3,
                     "请求失败（-3）", nullptr, "请求失败（-3）"}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST_F(ApiClientTest, RequestsCarryTheStandardHeadersTheTokenAndTheirBodies) {
    // One minimal success answer serves all six calls, since only the requests are examined.
    transport.answer = [](const HttpRequest&) { return HttpReply{200, R"({"code":0})"}; };
    token = kToken;
    run(api.hello("3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d", "Linux 6.1.0"));
    // An empty token is treated as no token: the logout that follows must carry no Authorization
    // header.
    token = std::string();
    run(api.logout());
    // From here the supplier returns nothing, which has the same effect on the remaining four
    // calls.
    token.reset();
    run(api.call("GET", "/api/kibbo/characters"));
    run(api.login("13800138000", "123456", "dev", "host"));
    run(api.events("dev", Json::array({Json{{"uid", "u"}}})));
    run(api.putSync(3, Json{{"settings", nullptr}}));

    // ASSERT stops the test here, because the loop below indexes the sent requests by position and
    // would run past the end if one were missing.
    ASSERT_EQ(transport.sent.size(), 6u);
    struct Expected {
        const char* method;
        const char* path;
        std::optional<std::string> body;
        std::optional<std::string> authorization;
    };
    // Listed in the order of the calls above. The bodies are compared as text, so key order
    // matters, and the hello body shows that the client adds the app version itself.
    const std::vector<Expected> expected = {
        {"POST", "/api/kibbo/device/hello",
         R"({"device_id":"3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d","os":"Linux 6.1.0","app_version":"1.0.6"})",
         std::string("Bearer ") + kToken},
        {"POST", "/api/kibbo/auth/logout", "{}", std::nullopt},
        {"GET", "/api/kibbo/characters", std::nullopt, std::nullopt},
        {"POST", "/api/kibbo/auth/login",
         R"({"phone":"13800138000","code":"123456","device_id":"dev","device_name":"host"})",
         std::nullopt},
        {"POST", "/api/kibbo/events", R"({"device_id":"dev","events":[{"uid":"u"}]})",
         std::nullopt},
        {"PUT", "/api/kibbo/sync", R"({"base_version":3,"data":{"settings":null}})", std::nullopt},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        const HttpRequest& r = transport.sent[i].request;
        EXPECT_EQ(r.method, expected[i].method);
        EXPECT_EQ(r.url, std::string(kBase) + expected[i].path);
        // No body and an empty object are different things: the GET sends none, while the logout
        // sends "{}".
        EXPECT_EQ(r.body, expected[i].body);
        EXPECT_EQ(transport.header(i, "Accept"), "application/json");
        // The content type goes with the body, so the GET must not have one.
        EXPECT_EQ(transport.header(i, "Content-Type"),
                  expected[i].body ? std::optional<std::string>("application/json; charset=utf-8")
                                   : std::nullopt);
        EXPECT_EQ(transport.header(i, "Authorization"), expected[i].authorization);
    }
}

TEST_F(ApiClientTest, AFailedExchangeIsOfflineAndLoggedWithoutTheToken) {
    token = kToken;
    // A transport whose error quotes what it was sent must not carry the token out.
    transport.answer = [](const HttpRequest&) -> std::optional<HttpReply> {
        // Throwing from the answer stands for a failed exchange. The client must turn it into an
        // offline result instead of letting it escape.
        throw std::runtime_error(std::string("connection refused (Bearer ") + kToken + ")");
    };
    ApiResult result = run(api.sendSms("13800138000"));
    ASSERT_TRUE(result.offline());
    EXPECT_EQ(result.message(), kNetwork);
    // The token is cut out of the transport's own words and replaced by an ellipsis, while the
    // rest of the reason stays readable.
    EXPECT_EQ(log.linesOf("kibbo.api"),
              std::vector<std::string>{
                  "kibbo.api: POST /api/kibbo/sms/send failed: connection refused (Bearer …)"});
    expectTokenNeverLogged();
    // A failed connection says nothing about the token, so it must not sign the user out.
    EXPECT_TRUE(refused.empty());
}

TEST_F(ApiClientTest, AnExchangeWithoutAnswerIsOfflineAtTheTimeLimit) {
    // No answer is scripted, so the request stays open until the clock is moved.
    Future<ApiResult> call = api.sendSms("13800138000");
    // The two steps pin the limit exactly: still open after 9999 ms, finished at 10000 ms.
    loop.advance(9999ms);
    EXPECT_FALSE(call.isReady());
    loop.advance(1ms);
    ASSERT_TRUE(call.isReady());
    ASSERT_TRUE(call.value().offline());
    EXPECT_EQ(call.value().offline()->detail, "timed out after 10000 ms");
    // The late answer changes nothing.
    transport.reply(0, 401, "");
    loop.runUntilIdle();
    EXPECT_TRUE(refused.empty());
}

TEST_F(ApiClientTest, AnUnusableBodyIsOfflineBeforeAnythingIsSent) {
    // The byte 0xff can never occur in UTF-8, so the phone number cannot be written as JSON. The
    // caller still gets an ordinary offline result and needs no separate error path.
    ApiResult result = run(api.sendSms("138\xff"));
    ASSERT_TRUE(result.offline());
    EXPECT_TRUE(transport.sent.empty());
}

TEST(ApiBase, ComesFromTheEnvironmentTrimmedAndWithoutTrailingSlashes) {
    struct Row {
        const char* value;
        std::string base;
    };
    // White space goes first, then the slashes: in the first row the slashes are at the end only
    // once the spaces are gone. Slashes within the address and a path such as /v1 are kept. Blank,
    // empty and unset values all give the default.
    const std::vector<Row> rows = {
        {"  http://127.0.0.1:8080///  ", "http://127.0.0.1:8080"},
        {"\thttps://api.example.org/v1/\n", "https://api.example.org/v1"},
        {"http://h", "http://h"},
        {"   ", kDefaultApiBase},
        {"", kDefaultApiBase},
        {nullptr, kDefaultApiBase},
    };
    for (const Row& row : rows) {
        // Streaming a null char pointer is undefined, so the unset row prints a word instead.
        EXPECT_EQ(apiBaseFrom(row.value), row.base) << (row.value ? row.value : "(unset)");
    }
    // Request paths begin with a slash, so a default ending in one would produce a double slash in
    // each URL.
    EXPECT_FALSE(std::string(kDefaultApiBase).ends_with("/"));
}

}  // namespace
}  // namespace kibbo
