/*
 * Checks what the service says about downloadable packages and turns it into plain values, or into
 * nothing when a rule is broken. The id, path and address predicates are pure string tests, and
 * the fromJson readers combine them with type checks. A package is accepted or rejected as a
 * whole, because rules such as unique paths span its files, whereas a list of deliveries just
 * drops the entries that do not read.
 */
#include "domain/custom_assets.h"

#include <algorithm>
#include <array>
#include <set>

namespace kibbo {
namespace {

constexpr std::size_t kMaxPathLength = 200;
// With the prefix, a custom id is at most 7 + 57 = 64 characters long and a paid one 5 + 57 = 62.
constexpr std::size_t kMaxIdTail = 57;

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return isLower(c) || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// Folds ASCII letters only and ignores the locale, so bytes outside ASCII pass unchanged and
// results are the same on every machine.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// prefix then 1 to 57 characters that `allowed` accepts.
template <class Allowed>
bool isIdWithPrefix(std::string_view id, std::string_view prefix, Allowed allowed) {
    if (!id.starts_with(prefix)) {
        return false;
    }
    std::string_view tail = id.substr(prefix.size());
    // The prefix alone is not an id: "custom-" leaves an empty tail and is refused.
    return !tail.empty() && tail.size() <= kMaxIdTail &&
           std::all_of(tail.begin(), tail.end(), allowed);
}

// Windows reserves these names even with an extension, so only the part before the first dot
// counts: "NUL.tar.gz" gives "nul" and is reserved. "com10" has five characters and "com0" ends
// outside 1 to 9, so both are ordinary names.
bool isReservedDeviceName(std::string_view segment) {
    std::string stem = lowered(segment.substr(0, segment.find('.')));
    static const std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool isSafeSegment(std::string_view segment) {
    // The empty test must come first, because back() and front() need at least one character.
    if (segment.empty() || segment.back() == '.') {
        return false;
    }
    const char first = segment.front();
    // Refusing a leading dot rules out "..", and refusing a leading "-" keeps names from looking
    // like command options.
    if (!isLetter(first) && !isDigit(first) && first != '_') {
        return false;
    }
    return std::all_of(segment.begin(), segment.end(), [](char c) {
        return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '-';
    });
}

}  // namespace

bool isCustomPetId(std::string_view id) {
    return isIdWithPrefix(id, "custom-",
                          [](char c) { return isLower(c) || isDigit(c) || c == '-'; });
}

bool isPaidPetId(std::string_view id) {
    return isIdWithPrefix(id, "paid-", [](char c) { return isLower(c) || isDigit(c) || c == '_'; });
}

bool isSafeAssetPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathLength || lowered(path).ends_with(".part")) {
        return false;
    }
    std::size_t start = 0;
    // Walks the path one segment at a time, and the last segment is the one with no slash after
    // it. A leading, doubled or trailing slash yields an empty segment, which isSafeSegment
    // refuses: "a/" checks "a", then "" and fails.
    while (true) {
        const std::size_t end = path.find('/', start);
        std::string_view segment =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (!isSafeSegment(segment) || isReservedDeviceName(segment)) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool isDownloadUrl(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string scheme = lowered(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    std::string_view rest = url.substr(colon + 3);
    // The authority ends at the first "/", "?" or "#", so an "@" or ":" later in the address
    // cannot be taken for part of the host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    // An IPv6 host is bracketed because it contains colons itself. "[::1]:8080" gives "::1", where
    // cutting at the first colon would leave only "[". Without brackets that colon starts the
    // port, so ":80" has an empty host.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
    } else if (const std::size_t portColon = authority.find(':');
               portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
    }
    if (host.empty()) {
        return false;
    }
    // White space and control characters make no address.
    return std::none_of(url.begin(), url.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::optional<CustomAsset> CustomAsset::fromJson(const Json& json) {
    std::optional<std::string> path = readString(json, "path");
    std::optional<std::int64_t> bytes = readInt(json, "bytes");
    std::optional<std::string> sha = readString(json, "sha256");
    std::optional<std::string> url = readString(json, "url");
    // The presence tests stand before the dereferences and short-circuit them. A size of zero is
    // allowed, a negative one is not.
    if (!path || !bytes || !sha || !url || !isSafeAssetPath(*path) || *bytes < 0 ||
        !isDownloadUrl(*url)) {
        return std::nullopt;
    }
    std::string digest = lowered(*sha);
    if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), isHex)) {
        return std::nullopt;
    }
    return CustomAsset{std::move(*path), *bytes, std::move(digest), std::move(*url)};
}

std::optional<CustomAssets> CustomAssets::fromJson(const Json& json) {
    std::optional<std::string> petId = readString(json, "pet_id");
    const Json* files = readArray(json, "files");
    // Both kinds of pet id are accepted here, unlike in CustomDelivery, which takes custom ids
    // only.
    if (!petId || !(isCustomPetId(*petId) || isPaidPetId(*petId)) || files == nullptr ||
        files->empty()) {
        return std::nullopt;
    }
    CustomAssets assets{std::move(*petId), {}};
    std::set<std::string> paths;
    for (const Json& entry : *files) {
        std::optional<CustomAsset> asset = CustomAsset::fromJson(entry);
        // Paths are compared in lower case because "A.png" and "a.png" would be the same file on a
        // case-insensitive disk. insert() reports false for a duplicate, while the stored asset
        // keeps its original spelling.
        if (!asset || !paths.insert(lowered(asset->path)).second) {
            return std::nullopt;
        }
        assets.files.push_back(std::move(*asset));
    }
    if (!paths.contains("pet.json")) {
        return std::nullopt;
    }
    // A path that is also the folder of another cannot be both a file and a folder.
    for (const std::string& path : paths) {
        // Looks up each parent folder of the path in the set: "a/b/c.png" checks "a" and then
        // "a/b". The set is lower-cased, so a file "A" also conflicts with "a/b.png".
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (paths.contains(path.substr(0, slash))) {
                return std::nullopt;
            }
        }
    }
    return assets;
}

std::optional<CustomDelivery> CustomDelivery::fromJson(const Json& json) {
    std::optional<std::int64_t> id = readInt(json, "id");
    std::optional<std::string> petId = readString(json, "pet_id");
    std::optional<std::string> name = readString(json, "name");
    if (!id || !petId || !name || !isCustomPetId(*petId)) {
        return std::nullopt;
    }
    return CustomDelivery{*id, std::move(*petId), std::move(*name)};
}

std::vector<CustomDelivery> CustomDelivery::listFrom(const Json& data) {
    std::vector<CustomDelivery> out;
    if (!data.is_array()) {
        return out;
    }
    for (const Json& entry : data) {
        // One unreadable entry is skipped and does not cost the user the rest of the list.
        if (std::optional<CustomDelivery> delivery = fromJson(entry)) {
            out.push_back(std::move(*delivery));
        }
    }
    return out;
}

}  // namespace kibbo
