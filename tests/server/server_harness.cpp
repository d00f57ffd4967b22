/*
 * Runs a real server inside the test process and talks to it over HTTP. The constructor builds a
 * temporary folder, a migrated database, a text-message file and the service, then serves on a
 * background thread; the destructor takes these down in reverse. Requests open a client per call
 * and become a Reply, and signIn chains two of them with the code read back from the message file.
 * When PostgreSQL is not configured the constructor returns early without a service, so ready()
 * has to be checked before anything else is used.
 */
#include "server_harness.h"

#include "store/migrations.h"
#include "util/crypto.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kibbo::server::test {

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::kSqlite ? "sqlite" : "postgresql";
}

std::string postgresUrl() {
    const char* url = std::getenv("KIBBO_TEST_POSTGRES_URL");
    return url ? url : "";
}

ServerHarness::ServerHarness(Backend backend, ServiceOptions options) {
    // mkdtemp writes the chosen name over the X characters in place, so it needs a mutable string
    // and not a temporary.
    std::string pattern = (std::filesystem::temp_directory_path() / "kibbo-server-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _folder = pattern;
    DatabaseUrl url{Dialect::kSqlite, (_folder / "kibbo.db").string()};
    if (backend == Backend::kPostgresql) {
        if (postgresUrl().empty()) {
            _skipReason =
                "KIBBO_TEST_POSTGRES_URL is not set; the PostgreSQL run "
                "(ctest -R kibbo_server_postgres_tests) starts a cluster and sets it";
            // Leaves the database and service null, which is what ready() tests. The object still
            // counts as constructed, so the destructor runs and removes the folder.
            return;
        }
        url = {Dialect::kPostgresql, postgresUrl()};
        Database wipe(url, 1);
        wipe.withSession([](soci::session& s) {
            // A cascading drop reports the objects it removes as notices; this level keeps them
            // out of the test output. The drop empties the whole database, so two tests sharing
            // this URL cannot run at the same time.
            s << "SET client_min_messages TO WARNING";
            s << "DROP SCHEMA public CASCADE";
            s << "CREATE SCHEMA public";
        });
    }
    _db = std::make_unique<Database>(url, 4);
    migrate(*_db);
    _sms = std::make_unique<FileSmsSender>((_folder / "sms.log").string());
    // The options were passed by value, so filling in the folder does not change the caller's
    // copy.
    if (options.filesDir.empty()) {
        options.filesDir = (_folder / "files").string();
    }
    _service = std::make_unique<Service>(*_db, _clock, *_sms, options);
    if (!_service->valid()) {
        throw std::runtime_error("the service could not load its certificate or key");
    }
    // Port 0 lets the system pick a free one, so several harnesses can run side by side. Binding
    // before the thread starts means the port is known when the constructor returns.
    _port = _service->bind("127.0.0.1", 0);
    if (_port <= 0) {
        throw std::runtime_error("cannot bind a local port");
    }
    _thread = std::thread([this] { _service->run(); });
    // A readiness wait, not a timing: stop() before the listener runs would be lost.
    while (!_service->running()) {
        std::this_thread::yield();
    }
}

// The order matters: stop() lets run() return, join() waits for that, and only then may the
// service the thread was using be destroyed, followed by the database it was built on. After a
// skip there is neither service nor thread, hence the two checks.
ServerHarness::~ServerHarness() {
    if (_service) {
        _service->stop();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
    _service.reset();
    _db.reset();
    // The overload with an error code does not throw, so a failed cleanup cannot escape the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

namespace {

Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
        // Marks the test as failed but lets it go on with status 0, which no expected status
        // matches.
        ADD_FAILURE() << "request failed: " << httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    reply.headers = result->headers;
    return reply;
}

httplib::Headers authHeaders(const std::string& token) {
    // An empty token sends no Authorization header at all, which is how tests make an anonymous
    // request.
    httplib::Headers headers{{"Accept", "application/json"}};
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    return headers;
}

}  // namespace

Reply ServerHarness::post(const std::string& path, const std::string& body,
                          const std::string& token) {
    httplib::Client client("127.0.0.1", _port);
    return toReply(
        client.Post(path.c_str(), authHeaders(token), body, "application/json; charset=utf-8"));
}

Reply ServerHarness::get(const std::string& path, const std::string& token) {
    httplib::Client client("127.0.0.1", _port);
    return toReply(client.Get(path.c_str(), authHeaders(token)));
}

std::string ServerHarness::lastCode(const std::string& phone) const {
    std::ifstream in(_folder / "sms.log");
    std::string line;
    std::string code;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, to, value;
        // Expects lines of the form "sms <phone> <code>". Later matches overwrite earlier ones, so
        // the newest code wins; no match, or no file yet, gives an empty string.
        if (fields >> word >> to >> value && word == "sms" && to == phone) {
            code = value;
        }
    }
    return code;
}

std::size_t ServerHarness::smsCount() const {
    std::ifstream in(_folder / "sms.log");
    std::size_t count = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++count;
    }
    return count;
}

nlohmann::json ServerHarness::signIn(const std::string& phone) {
    // A second call for the same phone needs the clock moved on by a minute first, or this send is
    // refused with 429. EXPECT is used because the ASSERT macros only work in functions returning
    // void.
    Reply sent = post("/api/kibbo/sms/send", nlohmann::json{{"phone", phone}});
    EXPECT_EQ(sent.status, 200) << sent.body;
    Reply in = post("/api/kibbo/auth/login", nlohmann::json{{"phone", phone},
                                                            {"code", lastCode(phone)},
                                                            {"device_id", testUuid()},
                                                            {"device_name", "test-host"}});
    EXPECT_EQ(in.status, 200) << in.body;
    return in.data();
}

std::string testUuid() {
    // Cuts 32 hex digits into groups of 8, 4, 4, 4 and 12. Index 12 opens the third group, where a
    // UUID carries its version, so it is set to 4.
    std::string hex = newToken().substr(0, 32);
    hex[12] = '4';
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace kibbo::server::test
