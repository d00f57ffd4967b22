// Photo uploads with signed tickets, custom requests, plans, orders and payment, and who
// may see each of them, on SQLite and PostgreSQL.
#include "custom/orders.h"
#include "server_harness.h"
#include "upload_secret.h"
#include "util/crypto.h"

#include <sys/stat.h>

#include <fstream>

namespace kibbo::server::test {
namespace {

using nlohmann::json;

// Drives the custom pet flow over HTTP against a server on the loopback address, set up anew for
// each fixture test. Tickets are fetched, their fields are posted back with a photo, the resulting
// keys go into a request, and an order on that request is paid through the pay page or by calling
// payOrder directly. The fixture's helpers chain these steps, so fileRequest covers tickets,
// uploads and filing in one call. Time moves only when a test advances the harness clock, which
// both tickets and orders expire by. The last test needs no server: it checks how the upload
// secret is kept on disk.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j');
// The explicit length fixes how many bytes of the literal are taken, here 8, so the body is 8 +
// 200 = 208 bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p');

// GoogleTest builds a new fixture object for each test and backend, so the server, its clock and
// both tokens are not shared between tests.
class CustomOrdersTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerHarness>(GetParam());
        // GTEST_SKIP returns from SetUp at once and the test body is not run either, so the
        // sign-ins below need a ready server.
        if (!server->ready()) {
            GTEST_SKIP() << server->skipReason();
        }
        // Alice owns what the tests create; bob is the second account that must not see or use it.
        alice = server->signIn("13800138000")["token"];
        bob = server->signIn("13900139000")["token"];
    }

    // Returns the array of tickets, one per photo. The check is an EXPECT because GoogleTest's
    // ASSERT macros only compile in functions returning void, so a refused call is recorded here
    // and the caller goes on.
    json tickets(int count, const std::string& token) {
        Reply r = server->post("/api/kibbo/custom/upload-tickets", json{{"count", count}}, token);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.data();
    }

    // The form the app posts: the ticket's fields in order, then the photo as "file".
    Reply upload(const json& ticket, const std::string& bytes,
                 const std::string& type = "image/jpeg", const std::string& token = "") {
        httplib::MultipartFormDataItems items;
        // Field values must be strings: get throws on a number, so a ticket with a numeric limit
        // would stop the test here.
        for (const auto& [name, value] : ticket["fields"].items()) {
            items.push_back({name, value.get<std::string>(), "", ""});
        }
        // The file name stays photo.jpg for PNG bytes too; what varies between tests is the bytes
        // and the part's declared type.
        items.push_back({"file", bytes, "photo.jpg", type});
        return postForm(ticket["url"], items, token);
    }

    // Takes any multipart form and gives the answer back in the harness's Reply form, so that
    // upload results can be checked like those of server->post.
    Reply postForm(const std::string& url, const httplib::MultipartFormDataItems& items,
                   const std::string& token = "") {
        const std::string path = url.substr(url.find("/api/"));
        httplib::Client client("127.0.0.1", server->port());
        httplib::Headers headers;
        // With an empty token no Authorization header is sent, so the upload has to be accepted on
        // its ticket alone.
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        auto result = client.Post(path.c_str(), headers, items);
        Reply reply;
        // When no response arrives the reply keeps its default values.
        if (result) {
            reply.status = result->status;
            // Passing false turns parse exceptions off: a body that is not JSON becomes a
            // discarded value, and the status can still be compared.
            reply.body = json::parse(result->body, nullptr, false);
        }
        return reply;
    }

    // Uploads `count` photos for the user and returns their keys.
    json uploadedKeys(int count, const std::string& token) {
        json keys = json::array();
        for (const json& t : tickets(count, token)) {
            // The photos may be identical, since the key comes from the ticket and not from the
            // bytes.
            EXPECT_EQ(upload(t, kJpeg).status, 200);
            keys.push_back(t["key"]);
        }
        return keys;
    }

    // Every call uploads two new photos and files a separate request, so two calls in a test leave
    // the user with two requests. The returned data carries the id that order needs.
    json fileRequest(const std::string& token, const std::string& name = "团子") {
        Reply r = server->post(
            "/api/kibbo/custom/requests",
            json{{"name", name}, {"species", "cat"}, {"photo_keys", uploadedKeys(2, token)}},
            token);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.data();
    }

    // Returns the whole body rather than its data, so that callers can read "data" after a success
    // and the error "code" after an expected refusal.
    json order(long long requestId, const std::string& plan, const std::string& token,
               int status = 200) {
        Reply r = server->post("/api/kibbo/custom/requests/" + std::to_string(requestId) + "/order",
                               json{{"plan_code", plan}}, token);
        EXPECT_EQ(r.status, status) << r.body;
        return r.body;
    }

    // An answer whose data object has no status gives an empty string, which fails the caller's
    // comparison instead of throwing.
    std::string orderStatusOf(const std::string& orderNo, const std::string& token) {
        return server->get("/api/kibbo/custom/orders/" + orderNo, token).data().value("status", "");
    }

    std::unique_ptr<ServerHarness> server;
    std::string alice, bob;
};

TEST_P(CustomOrdersTest, PhotosUploadedWithTicketsFileARequestThatTheListShows) {
    // Read in wire order: the upload sends the fields in the order they arrive.
    httplib::Client client("127.0.0.1", server->port());
    // Posts with a plain client because Reply holds its body as json, which sorts object keys and
    // would lose the order checked below.
    auto raw =
        client.Post("/api/kibbo/custom/upload-tickets", {{"Authorization", "Bearer " + alice}},
                    R"({"count":3})", "application/json");
    ASSERT_TRUE(raw);
    // ordered_json keeps the keys as they stand in the body. With plain json, content_type would
    // come first and the comparison of names would fail.
    nlohmann::ordered_json list = nlohmann::ordered_json::parse(raw->body)["data"];
    ASSERT_EQ(list.size(), 3u);
    json keys = json::array();
    for (const auto& t : list) {
        EXPECT_TRUE(t["url"].get<std::string>().ends_with("/api/kibbo/custom/uploads"));
        std::vector<std::string> names;
        for (const auto& [name, value] : t["fields"].items()) {
            names.push_back(name);
            EXPECT_TRUE(value.is_string());
        }
        // Compares names and order together, so adding, dropping or moving a ticket field fails
        // here.
        EXPECT_EQ(names, (std::vector<std::string>{"key", "expires", "max_bytes", "content_type",
                                                   "signature"}));
        // The key in the form fields and the one the app later sends in photo_keys must be the
        // same, or the request would name a photo that was never stored.
        EXPECT_EQ(t["fields"]["key"], t["key"]);
        keys.push_back(t["key"].get<std::string>());
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(upload(json(list[0]), kJpeg).status, 200);
    EXPECT_EQ(upload(json(list[1]), kPng, "image/png").status, 200);
    // A token is optional on an upload: the two above went without one, the owner's is accepted
    // here, and another user's gets 404 in a later test.
    EXPECT_EQ(upload(json(list[2]), kJpeg, "image/jpeg", alice).status, 200)
        << "the owner's own token";

    // The name is ten code points as sent and seven once trimmed. Nine are refused in the field
    // test below, so trimming has to happen before the length is checked.
    Reply filed = server->post(
        "/api/kibbo/custom/requests",
        json{{"name", "  小橘子喵喵喵喵 "}, {"species", "cat"}, {"photo_keys", keys}}, alice);
    ASSERT_EQ(filed.status, 200) << filed.body;
    EXPECT_EQ(filed.data()["name"], "小橘子喵喵喵喵");
    EXPECT_EQ(filed.data()["status"], "draft");
    EXPECT_TRUE(filed.data()["id"].is_number_integer());

    Reply mine = server->get("/api/kibbo/custom/requests", alice);
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(mine.data().size(), 1u);
    EXPECT_EQ(mine.data()[0]["id"], filed.data()["id"]);
    // The pet id stays null until a delivery exists for the request.
    EXPECT_TRUE(mine.data()[0]["pet_id"].is_null());
    std::string stored;
    // soci::use binds a reference to a typed variable, so the key is first copied out of the json
    // value into a string that lives through the query.
    const std::string pngKey = keys[1];
    server->db().withSession([&](soci::session& s) {
        s << "SELECT data FROM custom_uploads WHERE object_key = :k", soci::use(pngKey),
            soci::into(stored);
    });
    std::string bytes;
    // The column holds base64 text, so the photo is decoded before the comparison, which then
    // covers every byte, including those that are not text.
    ASSERT_TRUE(base64Decode(stored, bytes));
    EXPECT_EQ(bytes, kPng);
}

TEST_P(CustomOrdersTest, UploadsOutsideTheirTicketAreRefused) {
    // Each change edits the ticket, the bytes or the type in place just before the upload; the
    // label names the case when its status is wrong.
    struct Case {
        const char* what;
        std::function<void(json& ticket, std::string& bytes, std::string& type)> change;
        int status;
    };
    // Edits to the signed fields answer 403, wrong content or type 400, and too large a photo 413.
    const std::vector<Case> cases = {
        {"forged signature",
         [](json& t, std::string&, std::string&) {
             // Swaps the first character for a different one whatever it was: 'a' becomes 'b',
             // anything else becomes 'a'. The length stays the same, so only the value is wrong.
             std::string sig = t["fields"]["signature"];
             sig[0] = sig[0] == 'a' ? 'b' : 'a';
             t["fields"]["signature"] = sig;
         },
         403},
        {"larger limit than signed",
         [](json& t, std::string&, std::string&) { t["fields"]["max_bytes"] = "99999999"; }, 403},
        {"key of another user under the same signature",
         [](json& t, std::string&, std::string&) {
             std::string key = t["fields"]["key"];
             // Replaces what lies between the first and last slash. In "custom/1/x.jpg" the
             // slashes are at 6 and 8, so one character from position 7 is replaced and the key
             // becomes "custom/999/x.jpg".
             key.replace(key.find('/') + 1, key.rfind('/') - key.find('/') - 1, "999");
             t["fields"]["key"] = key;
         },
         403},
        {"field missing", [](json& t, std::string&, std::string&) { t["fields"].erase("expires"); },
         403},
        {"not an image",
         [](json&, std::string& bytes, std::string&) { bytes = "GIF89a not allowed"; }, 400},
        {"text claiming to be a JPEG",
         [](json&, std::string& bytes, std::string&) { bytes = "hello"; }, 400},
        {"type outside the signed list",
         [](json&, std::string&, std::string& type) { type = "image/gif"; }, 400},
        {"over 10 MB",
         [](json&, std::string& bytes, std::string&) {
             // Starts with the JPEG bytes so that size is the only thing wrong: 10,485,760 bytes
             // of filler plus the 204 of kJpeg.
             bytes = kJpeg + std::string(10 * 1024 * 1024, 'x');
         },
         413},
    };
    for (const Case& c : cases) {
        // A fresh ticket for every case keeps one case's edits out of the next.
        json ticket = tickets(1, alice)[0];
        std::string bytes = kJpeg;
        std::string type = "image/jpeg";
        c.change(ticket, bytes, type);
        EXPECT_EQ(upload(ticket, bytes, type).status, c.status) << c.what;
    }
    // Starts at -1 so that a count that was never read cannot pass for zero. The table must be
    // empty because every case above was refused.
    long long stored = -1;
    server->db().withSession(
        [&](soci::session& s) { s << "SELECT COUNT(*) FROM custom_uploads", soci::into(stored); });
    EXPECT_EQ(stored, 0);

    json ticket = tickets(1, alice)[0];
    // The ticket is issued before the clock moves, and it is already refused at exactly 900,000
    // ms.
    server->clock().advanceMs(15 * 60 * 1000);
    EXPECT_EQ(upload(ticket, kJpeg).status, 403) << "expired ticket";
    // Four is one more than the three tickets the first test obtains in a single call.
    EXPECT_EQ(server->post("/api/kibbo/custom/upload-tickets", json{{"count", 4}}, alice).status,
              400);
    EXPECT_EQ(server->post("/api/kibbo/custom/upload-tickets", json{{"count", 1}}).status, 401);
}

TEST_P(CustomOrdersTest, RequestFieldsAreCheckedAndNamedForTheForm) {
    // The one photo serves all cases and the accepted request at the end, so a refused request
    // must leave its key usable.
    json keys = uploadedKeys(1, alice);
    struct Case {
        json body;
        const char* field;
    };
    // Each body breaks a single field and keeps the others valid, so the field named in the answer
    // can only be that one.
    const std::vector<Case> cases = {
        {{{"name", "一二三四五六七八九"}, {"species", "cat"}, {"photo_keys", keys}}, "name"},
        {{{"name", "   "}, {"species", "cat"}, {"photo_keys", keys}}, "name"},
        {{{"name", "阿花"}, {"species", "girl"}, {"photo_keys", keys}}, "species"},
        {{{"name", "阿花"}, {"species", "cat"}, {"photo_keys", json::array()}}, "photo_keys"},
        {{{"name", "阿花"},
          {"species", "cat"},
          {"photo_keys", {"custom/1/00000000000000000000000000000000.jpg"}}},
         "photo_keys"},
    };
    for (const Case& c : cases) {
        Reply r = server->post("/api/kibbo/custom/requests", c.body, alice);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_EQ(r.data()["field"], c.field) << c.body;
    }
    // Nine characters failed above and eight pass here, which puts the limit at eight. These eight
    // take 32 bytes in UTF-8, so a limit counted in bytes would refuse them.
    Reply emoji =
        server->post("/api/kibbo/custom/requests",
                     json{{"name", "🐱🐱🐱🐱🐱🐱🐱🐱"}, {"species", "dog"}, {"photo_keys", keys}}, alice);
    EXPECT_EQ(emoji.status, 200) << "eight code points, sixteen UTF-16 units";
}

TEST_P(CustomOrdersTest, AnotherUsersRequestUploadAndOrderAreNotFound) {
    json request = fileRequest(alice);
    const long long id = request["id"];
    const std::string orderNo = order(id, "standard", alice)["data"]["order_no"];

    EXPECT_TRUE(server->get("/api/kibbo/custom/requests", bob).data().empty());
    // Bob gets the same 404 and code 1002 for ordering on alice's request as for reading her
    // order.
    EXPECT_EQ(order(id, "standard", bob, 404)["code"], 1002);
    Reply status = server->get("/api/kibbo/custom/orders/" + orderNo, bob);
    EXPECT_EQ(status.status, 404);
    EXPECT_EQ(status.code(), 1002);

    json ticket = tickets(1, alice)[0];
    // Bob's token makes a valid ticket fail, and the next line shows that the refusal did not use
    // the ticket up.
    EXPECT_EQ(upload(ticket, kJpeg, "image/jpeg", bob).status, 404);
    EXPECT_EQ(upload(ticket, kJpeg).status, 200);
    // The photo exists by now, yet bob gets the same field error as for a key that was never
    // uploaded.
    Reply stolen = server->post(
        "/api/kibbo/custom/requests",
        json{{"name", "偷来的"}, {"species", "cat"}, {"photo_keys", {ticket["key"]}}}, bob);
    EXPECT_EQ(stolen.status, 400);
    EXPECT_EQ(stolen.data()["field"], "photo_keys");
    EXPECT_EQ(orderStatusOf(orderNo, alice), "pending") << "bob's attempts changed nothing";
}

TEST_P(CustomOrdersTest, PlansOrdersExpiryAndPayment) {
    // Sent without a token: plans can be read before signing in.
    Reply plans = server->get("/api/kibbo/custom/plans");
    ASSERT_EQ(plans.status, 200);
    ASSERT_GE(plans.data().size(), 2u);
    EXPECT_EQ(plans.data()[0]["code"], "standard");
    EXPECT_EQ(plans.data()[0]["price_cents"], 2990);
    EXPECT_EQ(plans.data()[1]["icon"], "pro");

    // All three orders below belong to this one request.
    const long long id = fileRequest(alice)["id"];
    json first = order(id, "standard", alice)["data"];
    EXPECT_EQ(first["amount_cents"], 2990);
    EXPECT_EQ(first["expires_in"], 300);
    const std::string firstNo = first["order_no"];
    EXPECT_EQ(first["code_url"],
              "http://127.0.0.1:" + std::to_string(server->port()) + "/pay/" + firstNo);
    EXPECT_EQ(orderStatusOf(firstNo, alice), "pending");
    // Placing an order moves the request on from draft.
    EXPECT_EQ(server->get("/api/kibbo/custom/requests", alice).data()[0]["status"],
              "pending_payment");

    // 300 * 1000 ms is exactly the expires_in of 300 seconds, so an order counts as expired at
    // that very moment and not only after it.
    server->clock().advanceMs(300 * 1000);
    EXPECT_EQ(orderStatusOf(firstNo, alice), "expired");
    // payOrder takes the time as an argument; it must come from the harness clock, which is the
    // one that was advanced.
    EXPECT_EQ(payOrder(server->db(), firstNo, server->clock().nowMs()), PayOutcome::kExpired);

    json second = order(id, "pro", alice)["data"];
    const std::string secondNo = second["order_no"];
    EXPECT_EQ(second["amount_cents"], 9900);
    // The clock has not moved since the second order, so that one can only have expired by being
    // replaced.
    json third = order(id, "pro", alice)["data"];
    EXPECT_EQ(orderStatusOf(secondNo, alice), "expired") << "replaced by the newer code";

    httplib::Client client("127.0.0.1", server->port());
    auto page = client.Get(("/pay/" + third["order_no"].get<std::string>()).c_str());
    ASSERT_TRUE(page);
    // The page shows whole yuan: 9900 cents read as ¥99.
    EXPECT_NE(page->body.find("¥99"), std::string::npos);
    EXPECT_NE(page->body.find("团子"), std::string::npos);
    // The body is empty and no token is sent; the order number in the path is all that this
    // payment needs.
    auto paid = client.Post(("/pay/" + third["order_no"].get<std::string>()).c_str(), "",
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(paid);
    EXPECT_NE(paid->body.find("已支付"), std::string::npos);
    EXPECT_EQ(orderStatusOf(third["order_no"], alice), "paid");
    // Paying again reports kAlreadyPaid rather than kPaid, so a caller can tell a repeat from the
    // first payment.
    EXPECT_EQ(payOrder(server->db(), third["order_no"], server->clock().nowMs()),
              PayOutcome::kAlreadyPaid);
    EXPECT_EQ(payOrder(server->db(), "KB0123", server->clock().nowMs()), PayOutcome::kNotFound);

    // The list must show the plan of the order that was paid, not the "standard" of the first,
    // expired one.
    json listed = server->get("/api/kibbo/custom/requests", alice).data()[0];
    EXPECT_EQ(listed["status"], "paid");
    EXPECT_EQ(listed["plan_code"], "pro");
    EXPECT_EQ(listed["plan_name"], "尊享版");
    EXPECT_EQ(listed["price_cents"], 9900);
    EXPECT_EQ(order(id, "standard", alice, 409)["code"], 5011);
    // Uses a second, unpaid request, because the paid one already refuses with 409 whatever the
    // plan.
    const long long other = fileRequest(alice, "二号")["id"];
    EXPECT_EQ(order(other, "gold", alice, 400)["code"], 5013);
}

TEST_P(CustomOrdersTest, ADeliveredPetMarksItsRequestDelivered) {
    const long long id = fileRequest(alice)["id"];
    const std::string orderNo = order(id, "standard", alice)["data"]["order_no"];
    ASSERT_EQ(payOrder(server->db(), orderNo, server->clock().nowMs()), PayOutcome::kPaid);
    // The shape the delivery schema gives its table.
    server->db().withSession([&](soci::session& s) {
        // IF NOT EXISTS lets the test run whether or not the server has already made this table.
        s << "CREATE TABLE IF NOT EXISTS custom_deliveries (user_id BIGINT NOT NULL,"
             " request_id TEXT NOT NULL, pet_id TEXT NOT NULL, name TEXT NOT NULL,"
             " delivered_at BIGINT NOT NULL, PRIMARY KEY (user_id, request_id))";
    });
    // With no delivery row yet the request still reads as paid, so the change below comes from the
    // insert alone.
    EXPECT_EQ(server->get("/api/kibbo/custom/requests", alice).data()[0]["status"], "paid");
    long long user = 0;
    server->db().withSession([&](soci::session& s) {
        s << "SELECT id FROM users WHERE phone = '13800138000'", soci::into(user);
        // request_id is a TEXT column, so the numeric id is bound as a string.
        const std::string requestId = std::to_string(id);
        s << "INSERT INTO custom_deliveries VALUES (:u, :r, 'custom-tuanzi', '团子', 1)",
            soci::use(user), soci::use(requestId);
    });
    json listed = server->get("/api/kibbo/custom/requests", alice).data()[0];
    EXPECT_EQ(listed["status"], "delivered");
    EXPECT_EQ(listed["pet_id"], "custom-tuanzi");
}

INSTANTIATE_TEST_SUITE_P(Db, CustomOrdersTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgresql), backendName);

TEST(UploadSecretTest, CreatedOwnerOnlyKeptAcrossStartsAndRefusedWhenOthersMayRead) {
    // The random part of the name keeps test runs that share the temporary directory apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kibbo-secret-" + testUuid());
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "upload-secret").string();
    const std::string first = loadOrCreateUploadSecret(path);
    EXPECT_EQ(first.size(), 64u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(loadOrCreateUploadSecret(path), first);
    ::chmod(path.c_str(), 0644);
    // The content is still the valid secret, so only the wider file mode can cause this refusal.
    EXPECT_THROW(loadOrCreateUploadSecret(path), std::runtime_error);
    ::chmod(path.c_str(), 0600);
    // The mode is back to 0600 first, so this refusal comes from the content. The temporary stream
    // closes at the end of the statement, which puts the text on disk before the next load.
    std::ofstream(path, std::ios::trunc) << "short\n";
    EXPECT_THROW(loadOrCreateUploadSecret(path), std::runtime_error);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kibbo::server::test
