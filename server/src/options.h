#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kibbo::server {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;       // 0: any free port
    std::string portFile;  // where the bound port is written, when given
    std::string dataDir = "kibbo-server-data";
    std::string db;         // default: $KIBBO_SERVER_DB, else sqlite3:<dataDir>/kibbo.db
    std::string smsLog;     // default: <dataDir>/sms.log
    std::string filesDir;   // default: <dataDir>/files
    std::string publicUrl;  // default: each request's own scheme and Host
    std::string tlsCert;
    std::string tlsKey;
    std::size_t threads = 64;
    std::size_t dbPool = 8;
    std::string uploadSecretFile;  // default: <dataDir>/upload-secret
    bool help = false;
};

extern const char* const kUsage;

// Parses the command line; on a mistake returns none and sets error. Defaults that
// depend on the data folder are filled in.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

}  // namespace kibbo::server
