#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo::server {

inline constexpr std::int64_t kUploadMaxBytes = 10 * 1024 * 1024;
inline constexpr std::int64_t kUploadTicketSeconds = 15 * 60;
// What an upload may carry, as the ticket states it.
inline constexpr const char* kUploadContentTypes = "image/jpeg,image/png";

// The signed terms of one upload: the object key (which names its owner), the latest
// moment it may arrive, the largest size and the accepted content types.
struct UploadTerms {
    std::string key;
    std::int64_t expires = 0;  // seconds since the Unix epoch
    std::int64_t maxBytes = kUploadMaxBytes;
    std::string contentTypes = kUploadContentTypes;
};

// Presigned uploads: the service signs the terms with a secret of its own (HMAC-SHA256),
// hands them out as the ticket's form fields and checks them when the photo arrives, so
// that the upload address needs no sign-in.
class UploadSigner {
  public:
    explicit UploadSigner(std::string secret) : _secret(std::move(secret)) {}

    // A ticket for a new key of the user: {"key", "url", "fields": {...}}, fields in the
    // order the upload must send them.
    nlohmann::ordered_json ticket(std::int64_t userId, std::int64_t nowMs,
                                  const std::string& uploadUrl) const;

    // The signature of the terms, 64 hex digits.
    std::string sign(const UploadTerms& terms) const;

    static std::string newKey(std::int64_t userId);
    // The owner named by a key this service made, or none for any other text.
    static std::optional<std::int64_t> ownerOfKey(const std::string& key);

  private:
    std::string _secret;
};

}  // namespace kibbo::server
