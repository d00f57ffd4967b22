#include "admin/publish.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kibbo::server {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct PackageFile {
    std::string path;  // relative, "/"-separated
    BlobStore::Stored stored;
};

struct Package {
    Json pet;
    std::vector<PackageFile> files;
};

bool isCharIn(char c, bool dots) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (dots && (c == '.' || c == '-'));
}

// The app refuses a package with any other name, so the service never offers one.
bool isPackagePath(const std::string& path) {
    if (path.empty() || path.size() > 200 || path.ends_with(".part")) {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        std::string segment =
            path.substr(start, end == std::string::npos ? path.npos : end - start);
        if (segment.empty() || !isCharIn(segment.front(), false) || segment.back() == '.' ||
            !std::all_of(segment.begin(), segment.end(),
                         [](char c) { return isCharIn(c, true); })) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isIdTail(const std::string& text) {
    return !text.empty() && text.size() <= 57 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Reads pet.json, sets its id and origin, and stores every file of the folder. Links
// and hidden entries are passed over.
Package readPackage(const BlobStore& blobs, const std::string& folder, const std::string& petId,
                    const std::string& origin, const std::optional<std::string>& name) {
    std::ifstream in(fs::path(folder) / "pet.json", std::ios::binary);
    if (!in) {
        throw AdminError("no pet.json in " + folder);
    }
    Package package;
    package.pet = Json::parse(in, nullptr, false);
    if (!package.pet.is_object()) {
        throw AdminError(folder + "/pet.json is not a JSON object");
    }
    package.pet["id"] = petId;
    package.pet["origin"] = origin;
    if (name) {
        package.pet["name"] = *name;
    }
    std::vector<std::string> paths;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string leaf = it->path().filename().string();
        if (leaf.starts_with('.')) {
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file() || it->is_symlink()) {
            continue;
        }
        const std::string path = it->path().lexically_relative(folder).generic_string();
        if (!isPackagePath(path)) {
            throw AdminError("file name the app would refuse: " + path);
        }
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        BlobStore::Stored stored = path == "pet.json"
                                       ? blobs.putBytes(package.pet.dump(4) + "\n")
                                       : blobs.put((fs::path(folder) / path).string());
        package.files.push_back(PackageFile{path, stored});
    }
    return package;
}

std::string jsonList(const Json& pet, const char* key) {
    auto it = pet.find(key);
    return (it != pet.end() && it->is_array() ? *it : Json::array()).dump();
}

std::string textOf(const Json& pet, const char* key) {
    auto it = pet.find(key);
    return it != pet.end() && it->is_string() ? it->get<std::string>() : std::string();
}

PublishResult resultOf(const std::string& petId, const Package& package) {
    PublishResult result{petId, package.files.size(), 0};
    for (const PackageFile& f : package.files) {
        result.bytes += f.stored.bytes;
    }
    return result;
}

}  // namespace

PublishResult publishCharacter(Database& db, const BlobStore& blobs, const std::string& folder,
                               const std::string& code, std::int64_t nowMs) {
    // The catalog admits "_" in a code, but "paid-" + code is also the package's id, which
    // does not: such a character would install and never be listed.
    if (!isIdTail(code) || code.find('-') != std::string::npos) {
        throw AdminError("a code is 1 to 57 of a-z and 0-9: " + code);
    }
    const std::string petId = "paid-" + code;
    Package package = readPackage(blobs, folder, petId, "paid", std::nullopt);
    const std::string name = textOf(package.pet, "name");
    const std::string species = textOf(package.pet, "species");
    if (name.empty() || species.empty()) {
        throw AdminError(folder + "/pet.json needs a name and a species");
    }
    std::optional<std::string> card;
    const std::string cardName = textOf(package.pet, "card");
    for (const PackageFile& f : package.files) {
        if (!cardName.empty() && f.path == cardName) {
            card = f.stored.sha256;
        }
    }
    const std::string blurb = textOf(package.pet, "blurb");
    const std::string tags = jsonList(package.pet, "tags");
    const std::string voices = jsonList(package.pet, "voices");
    const std::string actions = jsonList(package.pet, "actions");
    const long long now = nowMs;
    db.transaction([&](soci::session& s) {
        soci::indicator cardInd = card ? soci::i_ok : soci::i_null;
        std::string cardValue = card.value_or("");
        s << "INSERT INTO characters (code, name, species, blurb, tags, voices, actions,"
             " card_sha256, published_at) VALUES (:c, :n, :s, :b, :t, :v, :a, :card, :p)"
             " ON CONFLICT (code) DO UPDATE SET name = excluded.name, species = excluded.species,"
             " blurb = excluded.blurb, tags = excluded.tags, voices = excluded.voices,"
             " actions = excluded.actions, card_sha256 = excluded.card_sha256",
            soci::use(code), soci::use(name), soci::use(species), soci::use(blurb), soci::use(tags),
            soci::use(voices), soci::use(actions), soci::use(cardValue, cardInd), soci::use(now);
        s << "DELETE FROM character_files WHERE code = :c", soci::use(code);
        for (const PackageFile& f : package.files) {
            long long bytes = f.stored.bytes;
            s << "INSERT INTO character_files (code, path, bytes, sha256) VALUES (:c, :p, :b, :h)",
                soci::use(code), soci::use(f.path), soci::use(bytes), soci::use(f.stored.sha256);
        }
    });
    return resultOf(petId, package);
}

PublishResult deliverCustomPet(Database& db, const BlobStore& blobs, const std::string& folder,
                               const std::string& phone, const std::string& requestId,
                               std::optional<std::string> petId, std::optional<std::string> name,
                               std::int64_t nowMs) {
    if (requestId.empty() || requestId.size() > 64) {
        throw AdminError("a request id is 1 to 64 characters");
    }
    if (!petId) {
        if (!isIdTail("r" + requestId)) {
            throw AdminError("request id " + requestId + " makes no pet id; give --pet-id");
        }
        petId = "custom-r" + requestId;
    }
    if (!petId->starts_with("custom-") || !isIdTail(petId->substr(7))) {
        throw AdminError("a custom pet id is custom- and 1 to 57 of a-z, 0-9 and -: " + *petId);
    }
    long long user = 0;
    db.withSession([&](soci::session& s) {
        s << "SELECT id FROM users WHERE phone = :p", soci::use(phone), soci::into(user);
        if (!s.got_data()) {
            throw AdminError("no user with phone " + phone + " (they sign in once first)");
        }
    });
    Package package = readPackage(blobs, folder, *petId, "custom", name);
    const std::string petName = textOf(package.pet, "name");
    const long long now = nowMs;
    db.transaction([&](soci::session& s) {
        s << "INSERT INTO custom_deliveries (user_id, request_id, pet_id, name, delivered_at)"
             " VALUES (:u, :r, :p, :n, :t) ON CONFLICT (user_id, request_id) DO UPDATE SET"
             " pet_id = excluded.pet_id, name = excluded.name, delivered_at = "
             "excluded.delivered_at",
            soci::use(user), soci::use(requestId), soci::use(*petId), soci::use(petName),
            soci::use(now);
        s << "DELETE FROM custom_delivery_files WHERE user_id = :u AND request_id = :r",
            soci::use(user), soci::use(requestId);
        for (const PackageFile& f : package.files) {
            long long bytes = f.stored.bytes;
            s << "INSERT INTO custom_delivery_files (user_id, request_id, path, bytes, sha256)"
                 " VALUES (:u, :r, :p, :b, :h)",
                soci::use(user), soci::use(requestId), soci::use(f.path), soci::use(bytes),
                soci::use(f.stored.sha256);
        }
    });
    return resultOf(*petId, package);
}

}  // namespace kibbo::server
