/*
 * Makes upload tickets, signs their terms and reads the owner back out of an object key. newKey
 * and ownerOfKey are two halves of one format, "custom/", user id, slash, 32 hex digits, ".jpg",
 * and must change together. The signature is computed once the terms are complete, and the upload
 * handler calls sign again on the terms it receives.
 */
#include "custom/upload_signer.h"

#include "util/crypto.h"

#include <charconv>

namespace kibbo::server {
namespace {

constexpr std::string_view kKeyPrefix = "custom/";
constexpr std::string_view kKeySuffix = ".jpg";
constexpr std::size_t kKeyRandomHex = 32;

}  // namespace

nlohmann::ordered_json UploadSigner::ticket(std::int64_t userId, std::int64_t nowMs,
                                            const std::string& uploadUrl) const {
    UploadTerms terms;
    terms.key = newKey(userId);
    // Milliseconds become whole seconds first: 1700000000500 gives 1700000000 + 900 = 1700000900.
    terms.expires = nowMs / 1000 + kUploadTicketSeconds;
    nlohmann::ordered_json fields;
    fields["key"] = terms.key;
    // Form fields are text, so numbers are written as sign writes them and parse back to the same
    // terms.
    fields["expires"] = std::to_string(terms.expires);
    fields["max_bytes"] = std::to_string(terms.maxBytes);
    fields["content_type"] = terms.contentTypes;
    fields["signature"] = sign(terms);
    nlohmann::ordered_json t;
    t["key"] = terms.key;
    t["url"] = uploadUrl;
    t["fields"] = std::move(fields);
    return t;
}

std::string UploadSigner::sign(const UploadTerms& terms) const {
    // One field per line: no field can end with what would start the next.
    return hmacSha256Hex(_secret, "kibbo-upload\n" + terms.key + "\n" +
                                      std::to_string(terms.expires) + "\n" +
                                      std::to_string(terms.maxBytes) + "\n" + terms.contentTypes);
}

std::string UploadSigner::newKey(std::int64_t userId) {
    // The suffix is fixed and says nothing about the content; a PNG gets it too.
    return std::string(kKeyPrefix) + std::to_string(userId) + "/" +
           newToken().substr(0, kKeyRandomHex) + std::string(kKeySuffix);
}

std::optional<std::int64_t> UploadSigner::ownerOfKey(const std::string& key) {
    std::string_view k = key;
    if (!k.starts_with(kKeyPrefix) || !k.ends_with(kKeySuffix)) {
        return std::nullopt;
    }
    k.remove_prefix(kKeyPrefix.size());
    k.remove_suffix(kKeySuffix.size());
    const std::size_t slash = k.find('/');
    // For user 42, what remains is "42/" and 32 digits: 35 characters with the slash at 2, and 35
    // - 2 - 1 = 32. A second slash fails the hex test below.
    if (slash == std::string_view::npos || k.size() - slash - 1 != kKeyRandomHex) {
        return std::nullopt;
    }
    for (char c : k.substr(slash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    std::int64_t user = 0;
    // Parsing must stop exactly at the slash, which refuses an empty id and "4x"; zero and
    // negative ids are refused as well.
    auto [end, ec] = std::from_chars(k.data(), k.data() + slash, user);
    if (ec != std::errc() || end != k.data() + slash || user <= 0) {
        return std::nullopt;
    }
    return user;
}

}  // namespace kibbo::server
