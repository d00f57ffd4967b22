// What every endpoint shares: the envelope, refusals that name the field, body limits,
// and failures that stay inside the request.
#include "server_harness.h"

#include <string>

namespace kibbo::server::test {
namespace {

using nlohmann::json;

struct BadRequest {
    const char* name;
    const char* path;
    std::string body;
    int status;
    int code;
    const char* field;  // nullptr: no field named
};

// Well formed on purpose, so that in the event cases the device id is never the field that gets
// refused.
std::string deviceId() {
    return "0b9a6c1e-1111-4222-8333-444455556666";
}

// Takes any JSON value, not just a list, so a row can send an object in place of the events and
// still have a correct envelope around it.
std::string eventsBody(const json& events) {
    return json{{"device_id", deviceId()}, {"events", events}}.dump();
}

// Each call makes a new uid, so two good events do not count as the same one.
json goodEvent() {
    return {{"uid", testUuid()}, {"name", "heartbeat"}, {"ts", 1}};
}

// Holds no server: each case starts its own on SQLite, so this suite runs without PostgreSQL and
// no case sees another's data.
class RequestBoundaryTest : public ::testing::TestWithParam<BadRequest> {};

TEST_P(RequestBoundaryTest, RefusalIsAnEnvelopeNamingTheField) {
    ServerHarness server(Backend::kSqlite);
    const BadRequest& c = GetParam();
    Reply reply = server.post(c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    // The harness parses replies without exceptions, so a non-JSON reply arrives as a discarded
    // value. Stopping here matters because code() calls value(), which throws on anything but an
    // object.
    ASSERT_TRUE(reply.body.is_object()) << "not an envelope";
    EXPECT_EQ(reply.code(), c.code);
    EXPECT_FALSE(reply.body.value("message", "").empty());
    if (c.field != nullptr) {
        EXPECT_EQ(reply.data().value("field", ""), c.field) << reply.body;
    }
}

// Each row has one intended fault, so the named field shows which check refused it.
// EventTimeNotInteger puts a good event first and the bad one second, and "events[1].ts" proves
// that the index is counted from zero and not fixed. json::array keeps a one-element list a list,
// where plain nested braces could be read as an object. The large bodies pass their limit by the
// few bytes around the padding: 1,048,576 digits plus the phone wrapper is just over 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestBoundaryTest,
    ::testing::Values(
        BadRequest{"NotJson", "/api/kibbo/sms/send", "{phone:", 400, 1001, "body"},
        BadRequest{"NotAnObject", "/api/kibbo/sms/send", "[1,2]", 400, 1001, "body"},
        BadRequest{"EmptyBody", "/api/kibbo/sms/send", "", 400, 1001, "body"},
        BadRequest{"TooDeep", "/api/kibbo/sms/send",
                   std::string(5000, '[') + std::string(5000, ']'), 400, 1001, "body"},
        BadRequest{"PhoneNotText", "/api/kibbo/sms/send", R"({"phone":13800138000})", 400, 1001,
                   "phone"},
        BadRequest{"PhoneSecondDigitTwo", "/api/kibbo/sms/send", R"({"phone":"12800138000"})", 400,
                   1001, "phone"},
        BadRequest{"LoginWithoutCode", "/api/kibbo/auth/login",
                   R"({"phone":"13800138000","device_id":"d","device_name":"h"})", 400, 1001,
                   "code"},
        BadRequest{"HelloDeviceNotUuid", "/api/kibbo/device/hello",
                   R"({"device_id":"abc","os":"Linux","app_version":"1.0.6"})", 400, 1001,
                   "device_id"},
        BadRequest{"EventsNotList", "/api/kibbo/events", eventsBody(json::object()), 400, 1001,
                   "events"},
        BadRequest{"EventTimeNotInteger", "/api/kibbo/events",
                   eventsBody({goodEvent(), {{"uid", "u"}, {"name", "heartbeat"}, {"ts", "1"}}}),
                   400, 1001, "events[1].ts"},
        BadRequest{
            "EventPropsNotObject", "/api/kibbo/events",
            eventsBody(json::array({{{"uid", "u"}, {"name", "x"}, {"ts", 1}, {"props", {1}}}})),
            400, 1001, "events[0].props"},
        BadRequest{"EventNotObject", "/api/kibbo/events", eventsBody(json::array({"x"})), 400, 1001,
                   "events[0]"},
        BadRequest{"UnknownPath", "/api/kibbo/nothing", "{}", 404, 1002, nullptr},
        BadRequest{"SmsBodyOverOneMiB", "/api/kibbo/sms/send",
                   R"({"phone":")" + std::string(1024 * 1024, '1') + R"("})", 413, 1004, nullptr},
        BadRequest{
            "EventsBodyOverFiveMiB", "/api/kibbo/events",
            eventsBody(json::array({{{"uid", "u"},
                                     {"name", "x"},
                                     {"ts", 1},
                                     {"props", {{"pad", std::string(5 * 1024 * 1024, 'x')}}}}})),
            413, 1004, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestBoundary, EventsTakeBodiesBeyondTheDefaultLimit) {
    ServerHarness server(Backend::kSqlite);
    json event = goodEvent();
    // 2 MiB lies between the two limits in the table above: sms/send would answer 413 to this
    // size, while events accepts anything up to 5 MiB.
    event["props"] = {{"pad", std::string(2 * 1024 * 1024, 'x')}};
    Reply reply = server.post("/api/kibbo/events", eventsBody(json::array({event})));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.data()["stored"], 1);
}

TEST(RequestBoundary, SuccessIsCodeZeroWithEmptyMessage) {
    ServerHarness server(Backend::kSqlite);
    Reply reply =
        server.post("/api/kibbo/device/hello",
                    json{{"device_id", deviceId()}, {"os", "Linux"}, {"app_version", "1.0.6"}});
    EXPECT_EQ(reply.status, 200);
    // Compares the whole envelope, so an extra key fails the test, and so does leaving out data
    // instead of sending it as null.
    EXPECT_EQ(reply.body, (json{{"code", 0}, {"message", ""}, {"data", nullptr}}));
}

TEST(RequestBoundary, DatabaseFailureIsA500EnvelopeAndTheServerGoesOn) {
    ServerHarness server(Backend::kSqlite);
    // Removing the table under a running server makes the next insert fail in the database, after
    // the request itself has passed validation.
    server.db().withSession([](soci::session& s) { s << "DROP TABLE events"; });
    Reply failed = server.post("/api/kibbo/events", eventsBody(json::array({goodEvent()})));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.code(), 1000);
    EXPECT_EQ(failed.body.value("message", ""), "服务器内部错误");
    // The second request uses a different endpoint that does not need the dropped table, so a 200
    // shows that the failure ended with its own request.
    EXPECT_EQ(server.post("/api/kibbo/sms/send", json{{"phone", "13800138000"}}).status, 200);
}

}  // namespace
}  // namespace kibbo::server::test
