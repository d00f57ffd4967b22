/*
 * Checks how calls for custom pets become HTTP requests, and how replies become values or a
 * CustomFailure. A test fills the reply table by path, makes its calls, runs the loop until idle
 * and then reads the futures or the recorded requests. Lists tolerate odd data, whereas calls that
 * need one complete answer fail with a fixed text. Refused sign-ins are also counted through the
 * expiry hook.
 */
#include "services/custom_service.h"

#include "core/async/manual_loop.h"
#include "core/log.h"
#include "services/fake_http_transport.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

const std::string kBase = "http://api.test";

// A service that answers every request with the reply its path is given.
class CustomServiceTest : public testing::Test {
  protected:
    CustomServiceTest() {
        http.answer = [this](const HttpRequest& r) -> std::optional<HttpReply> {
            const std::string path = r.url.substr(kBase.size());
            // The key is the path alone, without the method, so creating a request and listing
            // requests share one entry.
            if (auto found = replies.find(path); found != replies.end()) {
                return found->second;
            }
            // A path without a reply acts as an unreachable server, so a wrongly built path shows
            // up as a network failure.
            throw std::runtime_error("connection refused");
        };
    }

    // The data is pasted in as raw text, so it must itself be valid JSON.
    void ok(const std::string& path, const std::string& data) {
        replies[path] = HttpReply{200, R"({"code":0,"message":"ok","data":)" + data + "}"};
    }

    // value() rethrows the stored failure. Its what() text lists code, field and message in that
    // order, with null for an absent code or field, so one string comparison covers all three.
    template <class T>
    static std::string failureOf(const Future<T>& future) {
        try {
            future.value();
        } catch (const CustomFailure& f) {
            return std::string(f.what());
        }
        return "no failure";
    }

    ManualLoop loop;
    LogCapture log;
    test::FakeHttpTransport http;
    std::map<std::string, HttpReply> replies;
    ApiClient api{http, kBase, [] { return std::optional<std::string>("tok"); }};
    int expired = 0;
    CustomService service{api, [this] { ++expired; }};
};

TEST_F(CustomServiceTest, CallsGoToTheirPathsWithTheirBodies) {
    ok("/api/kibbo/custom/upload-tickets", R"([{"key":"k","url":"u","fields":{}}])");
    ok("/api/kibbo/custom/requests", R"({"id":3,"name":"团子","species":"dog","status":"draft"})");
    ok("/api/kibbo/custom/plans", "[]");
    ok("/api/kibbo/custom/requests/3/order",
       R"({"order_no":"n1","amount_cents":2990,"code_url":"c","expires_in":300})");
    // The order number "a/..?b c" must arrive encoded: / becomes %2F, ? becomes %3F and the space
    // %20. Unencoded, it would miss this entry and fail.
    ok("/api/kibbo/custom/orders/a%2F..%3Fb%20c", R"({"status":"paid"})");
    service.tickets(1);
    Future<CustomRequestInfo> created = service.create("团子", {"k1", "k2"}, Species::dog);
    service.plans();
    Future<PayOrder> order = service.order(3, "pro");
    Future<PayStatus> status = service.status("a/..?b c");
    loop.runUntilIdle();

    // Requests are recorded in call order: tickets, create, plans, order, status. The indexes
    // below rely on that.
    ASSERT_EQ(http.sent.size(), 5u);
    EXPECT_EQ(http.sent[0].request.method, "POST");
    EXPECT_EQ(*http.sent[0].request.body, R"({"count":1})");
    EXPECT_EQ(*http.sent[1].request.body,
              R"({"name":"团子","species":"dog","photo_keys":["k1","k2"]})");
    EXPECT_EQ(http.sent[2].request.method, "GET");
    EXPECT_EQ(*http.sent[3].request.body, R"({"plan_code":"pro"})");
    EXPECT_EQ(http.sent[4].request.method, "GET");
    EXPECT_EQ(created.value().id, 3);
    EXPECT_EQ(order.value(), (PayOrder{"n1", 2990, "c", 300}));
    EXPECT_EQ(status.value(), PayStatus::paid) << "an order number stays one path segment";
}

TEST_F(CustomServiceTest, ListsReadWhatTheyCanAndTreatOtherDataAsEmpty) {
    ok("/api/kibbo/custom/requests",
       R"([{"id":1,"name":"a","species":"cat","status":"paid"},{"id":2}])");
    ok("/api/kibbo/custom/plans", R"({"code":"standard"})");
    Future<std::vector<CustomRequestInfo>> list = service.list();
    Future<std::vector<CustomPlan>> plans = service.plans();
    loop.runUntilIdle();
    // The second entry has nothing but an id, so it is dropped without failing the list.
    ASSERT_EQ(list.value().size(), 1u);
    EXPECT_TRUE(plans.value().empty());

    ok("/api/kibbo/custom/orders/n", "[1]");
    Future<PayStatus> status = service.status("n");
    loop.runUntilIdle();
    // Data that is not an object reads as still pending, not as a failure.
    EXPECT_EQ(status.value(), PayStatus::pending);
}

TEST_F(CustomServiceTest, MalformedAnswersAreUnavailable) {
    const std::string unavailable = "CustomFailure(null, null, 服务暂时不可用，请稍后再试)";
    // Two tickets asked, one of two usable: a shortfall.
    ok("/api/kibbo/custom/upload-tickets",
       R"([{"key":"k","url":"u","fields":{}},{"key":"k2","url":"u","fields":[]}])");
    Future<std::vector<UploadTicket>> shortfall = service.tickets(2);
    // A list where one object is needed. The order reply further down lacks code_url and
    // expires_in, and both end in the same failure.
    ok("/api/kibbo/custom/requests", R"([{"id":3,"name":"a","species":"dog","status":"draft"}])");
    Future<CustomRequestInfo> created = service.create("a", {"k"}, Species::dog);
    ok("/api/kibbo/custom/requests/1/order", R"({"order_no":"n","amount_cents":1})");
    Future<PayOrder> order = service.order(1, "pro");
    loop.runUntilIdle();
    EXPECT_EQ(failureOf(shortfall), unavailable);
    EXPECT_EQ(failureOf(created), unavailable);
    EXPECT_EQ(failureOf(order), unavailable);
}

TEST_F(CustomServiceTest, FailuresCarryTheirTextCodeAndField) {
    struct Case {
        HttpReply reply;
        const char* failure;
    };
    // A 502 and a 200 that is not JSON share one text. The field is kept only when data is an
    // object holding it as a string, so 3 and ["field"] both give null. Code 1003 replaces the
    // server's message with a fixed one, while 1001 and 5011 keep theirs.
    const Case cases[] = {
        {{502, "bad gateway"}, "CustomFailure(null, null, 服务器暂时出错，请稍后再试)"},
        {{200, "not json"}, "CustomFailure(null, null, 服务器暂时出错，请稍后再试)"},
        {{400, R"({"code":1001,"message":"名字太长","data":{"field":"name"}})"},
         "CustomFailure(1001, name, 名字太长)"},
        {{400, R"({"code":1001,"message":"x","data":{"field":3}})"},
         "CustomFailure(1001, null, x)"},
        {{400, R"({"code":1001,"message":"x","data":["field"]})"}, "CustomFailure(1001, null, x)"},
        {{409, R"({"code":5011,"message":"这个定制已经支付过了","data":null})"},
         "CustomFailure(5011, null, 这个定制已经支付过了)"},
        {{401, R"({"code":1003,"message":"未登录","data":null})"},
         "CustomFailure(1003, null, 登录已过期，请重新登录)"},
    };
    for (const Case& c : cases) {
        replies["/api/kibbo/custom/requests"] = c.reply;
        Future<CustomRequestInfo> created = service.create("a", {"k"}, Species::cat);
        // Settles the call before the next round replaces the reply under the same path.
        loop.runUntilIdle();
        EXPECT_EQ(failureOf(created), c.failure) << c.reply.body;
    }
    // Seven cases ran, and only the last is a refused sign-in.
    EXPECT_EQ(expired, 1);

    replies.clear();  // nothing answers: connection refused
    Future<std::vector<CustomRequestInfo>> offline = service.list();
    loop.runUntilIdle();
    EXPECT_EQ(failureOf(offline), "CustomFailure(null, null, 网络连接失败，请稍后再试)");
}

TEST_F(CustomServiceTest, EveryRefusedSignInCallsTheHookOnce) {
    // The HTTP status is 200 here, so code 1003 in the body is enough to count as a refusal.
    replies["/api/kibbo/custom/requests"] =
        HttpReply{200, R"({"code":1003,"message":"登录已过期","data":null})"};
    service.list();
    service.list();
    loop.runUntilIdle();
    // Two refused calls give two hook calls; repeats are not merged.
    EXPECT_EQ(expired, 2);
}

}  // namespace
}  // namespace kibbo
