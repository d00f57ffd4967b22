#include "admin/admin_command.h"

#include "admin/admin_database.h"
#include "admin/publish.h"
#include "options.h"
#include "util/clock.h"

#include <iostream>
#include <map>
#include <string_view>
#include <vector>

namespace kibbo::server {
namespace {

constexpr std::string_view kPublish = "publish-character";
constexpr std::string_view kDeliver = "deliver-custom";

}  // namespace

bool isAdminCommand(int argc, const char* const* argv) {
    return argc > 1 && (argv[1] == kPublish || argv[1] == kDeliver);
}

int runAdminCommand(int argc, const char* const* argv) {
    const std::string command = argv[1];
    // The command's own flags; everything else is an ordinary option (--data, --db ...).
    static const std::vector<std::string> kOwn = {"--code",    "--folder", "--phone",
                                                  "--request", "--pet-id", "--name"};
    std::map<std::string, std::string> own;
    std::vector<const char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (std::find(kOwn.begin(), kOwn.end(), arg) != kOwn.end()) {
            if (i + 1 >= argc) {
                std::cerr << "kibbo-server: missing value after " << arg << "\n";
                return 2;
            }
            own[arg] = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::optional<Options> options = parseAdminOptions(rest);
    if (!options) {
        return 2;
    }
    auto need = [&](const char* flag) -> std::string {
        auto it = own.find(flag);
        if (it == own.end() || it->second.empty()) {
            throw AdminError(command + " needs " + flag);
        }
        return it->second;
    };
    auto optional = [&](const char* flag) -> std::optional<std::string> {
        auto it = own.find(flag);
        return it == own.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    try {
        std::unique_ptr<Database> db = openAdminDatabase(*options);
        if (!db) {
            return 2;
        }
        BlobStore blobs(options->filesDir);
        SystemClock clock;
        PublishResult result;
        if (command == kPublish) {
            result = publishCharacter(*db, blobs, need("--folder"), need("--code"), clock.nowMs());
        } else {
            result =
                deliverCustomPet(*db, blobs, need("--folder"), need("--phone"), need("--request"),
                                 optional("--pet-id"), optional("--name"), clock.nowMs());
        }
        std::cout << result.petId << ": " << result.files << " files, " << result.bytes
                  << " bytes\n";
        return 0;
    } catch (const AdminError& e) {
        std::cerr << "kibbo-server: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kibbo-server: " << command << " failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kibbo::server
