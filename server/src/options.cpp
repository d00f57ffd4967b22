/*
 * Turns the command line into an Options value in two passes. The loop stores what was given,
 * checking numbers through parseCount as it goes. After it come the check across options and the
 * defaults derived from the data folder, which need the final dataDir. A mistake ends the parse at
 * once with error set and no Options, so callers read error only when the result is empty.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kibbo::server {

// The values in parentheses are typed by hand and repeat the defaults in Options and in
// parseOptions; a change there has to be made here as well.
const char* const kUsage =
    "usage: kibbo-server [options]\n"
    "  --host ADDR         address to listen on (127.0.0.1)\n"
    "  --port N            port to listen on, 0 for any free one (8080)\n"
    "  --port-file PATH    write the port there once listening\n"
    "  --data DIR          data folder (kibbo-server-data)\n"
    "  --db URL            sqlite3:PATH or postgresql://... (KIBBO_SERVER_DB,\n"
    "                      else sqlite3:DIR/kibbo.db)\n"
    "  --sms-log PATH      where sign-in codes are written (DIR/sms.log)\n"
    "  --tls-cert PEM      certificate: serve HTTPS (with --tls-key)\n"
    "  --tls-key PEM       private key of the certificate\n"
    "  --threads N         requests served at once (64)\n"
    "  --db-pool N         database connections (8)\n"
    "  --files DIR         package files and card pictures (DIR/files of --data)\n"
    "  --upload-secret-file PATH  key of the photo upload signatures, mode 0600,\n"
    "                      created when missing (DIR/upload-secret)\n"
    "  --public-url URL    origin of the file links, upload and payment addresses handed\n"
    "                      out (the request's scheme and Host)\n"
    "\n"
    "admin commands (they change the database and the files, then end; same --data/--db):\n"
    "  kibbo-server publish-character --code CODE --folder PET_FOLDER [options]\n"
    "      publish a pet folder as the catalog character CODE (pet id paid-CODE)\n"
    "  kibbo-server deliver-custom --phone PHONE --request ID --folder PET_FOLDER\n"
    "               [--pet-id custom-...] [--name NAME] [options]\n"
    "      deliver a pet folder as the custom pet of that user's request\n"
    "  kibbo-server pay-order ORDER_NO [options]\n"
    "      mark a custom order paid\n";

namespace {

// Accepts a whole decimal number within min and max, both included. from_chars skips no spaces and
// takes no plus sign, so " 80" and "+80" fail, as does empty text; "80x" fails because end stops
// before the x, and a number too large for long long sets ec. On failure out may already hold a
// value, so it is to be used only after true.
bool parseCount(std::string_view text, long long min, long long max, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after help, so a later mistake is still reported as an error instead
            // of showing the usage.
            o.help = true;
            continue;
        }
        // Every option but help takes a value, and this is tested before the name is looked at: an
        // unknown word at the very end is reported as missing its value, not as unknown.
        if (i + 1 >= argc) {
            error = "missing value after " + std::string(arg);
            return std::nullopt;
        }
        // The value is the next argument, whatever it looks like. The form "--port=80" is not
        // split and ends up as an unknown option.
        std::string value = argv[++i];
        long long n = 0;
        if (arg == "--host") {
            o.host = value;
        } else if (arg == "--port") {
            // 0 is allowed here, as it asks for any free port.
            if (!parseCount(value, 0, 65535, n)) {
                error = "bad --port " + value;
                return std::nullopt;
            }
            o.port = static_cast<int>(n);
        } else if (arg == "--port-file") {
            o.portFile = value;
        } else if (arg == "--data") {
            o.dataDir = value;
        } else if (arg == "--db") {
            o.db = value;
        } else if (arg == "--files") {
            o.filesDir = value;
        } else if (arg == "--sms-log") {
            o.smsLog = value;
        } else if (arg == "--tls-cert") {
            o.tlsCert = value;
        } else if (arg == "--tls-key") {
            o.tlsKey = value;
        } else if (arg == "--upload-secret-file") {
            o.uploadSecretFile = value;
        } else if (arg == "--public-url") {
            // Trailing slashes go so that a path starting with a slash can be appended without
            // doubling it. A value of slashes alone becomes empty, the same as not given.
            while (!value.empty() && value.back() == '/') {
                value.pop_back();
            }
            o.publicUrl = value;
        } else if (arg == "--threads" || arg == "--db-pool") {
            // Both counts share one range. 0 is refused, as the service needs at least one thread
            // and one connection.
            if (!parseCount(value, 1, 4096, n)) {
                error = "bad " + std::string(arg) + " " + value;
                return std::nullopt;
            }
            (arg == "--threads" ? o.threads : o.dbPool) = static_cast<std::size_t>(n);
        } else {
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
    }
    // True when exactly one of the two is given. Both set means HTTPS and both empty means HTTP.
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    if (o.db.empty()) {
        // From the environment a password stays out of the process list.
        const char* fromEnvironment = std::getenv("KIBBO_SERVER_DB");
        // A variable that is set but empty counts as unset. An explicit --db wins over the
        // environment, which wins over the file in the data folder.
        o.db = fromEnvironment != nullptr && fromEnvironment[0] != '\0'
                   ? std::string(fromEnvironment)
                   : "sqlite3:" + o.dataDir + "/kibbo.db";
    }
    // Filled in after the loop, so --data works wherever it stands among the arguments: with
    // "--data d" the paths become d/files, d/upload-secret and d/sms.log, except those given
    // explicitly.
    if (o.filesDir.empty()) {
        o.filesDir = o.dataDir + "/files";
    }
    if (o.uploadSecretFile.empty()) {
        o.uploadSecretFile = o.dataDir + "/upload-secret";
    }
    if (o.smsLog.empty()) {
        o.smsLog = o.dataDir + "/sms.log";
    }
    return o;
}

}  // namespace kibbo::server
