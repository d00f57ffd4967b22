#pragma once

#include "service.h"
#include "sms/sms_sender.h"
#include "store/database.h"
#include "util/clock.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kibbo::server::test {

enum class Backend { kSqlite, kPostgresql };

// Parameter names for TEST_P suites that run on both databases: ".../sqlite" and
// ".../postgresql" (the PostgreSQL run filters on the latter).
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// URL of the PostgreSQL database the tests may wipe, or empty when none was given.
std::string postgresUrl();

struct Reply {
    int status = 0;
    nlohmann::json body;  // the parsed envelope (discarded when it was not JSON)
    httplib::Headers headers;

    nlohmann::json data() const {
        return body.is_object() ? body.value("data", nlohmann::json()) : nullptr;
    }
    int code() const { return body.value("code", -1); }
};

// A kibbo-server on 127.0.0.1 and a free port, with a fresh database, a clock that only
// moves when told to and its text messages in a file; an HTTP client to it.
class ServerHarness {
  public:
    explicit ServerHarness(Backend backend, ServiceOptions options = {"", "", 16, "", ""});
    ~ServerHarness();

    // False (with the reason in skipReason) when the backend is not available here.
    bool ready() const { return _service != nullptr; }
    const std::string& skipReason() const { return _skipReason; }

    Reply post(const std::string& path, const std::string& body, const std::string& token = "");
    Reply post(const std::string& path, const nlohmann::json& body, const std::string& token = "") {
        return post(path, body.dump(), token);
    }
    Reply get(const std::string& path, const std::string& token = "");

    // The last code texted to the phone, or empty.
    std::string lastCode(const std::string& phone) const;
    std::size_t smsCount() const;
    // Texts a code to the phone and signs in with it; returns the login reply's data.
    nlohmann::json signIn(const std::string& phone);

    Database& db() { return *_db; }
    ManualClock& clock() { return _clock; }
    int port() const { return _port; }
    const std::filesystem::path& folder() const { return _folder; }

  private:
    std::filesystem::path _folder;
    std::string _skipReason;
    ManualClock _clock{1'700'000'000'000};
    std::unique_ptr<Database> _db;
    std::unique_ptr<FileSmsSender> _sms;
    std::unique_ptr<Service> _service;
    std::thread _thread;
    int _port = -1;
};

// A random version-4 style id for devices and events.
std::string testUuid();

}  // namespace kibbo::server::test
