#pragma once

#include "util/crypto.h"

#include <cstddef>
#include <string>

namespace kibbo::server {

inline constexpr std::size_t kSmsCodeDigits = 6;
inline constexpr long long kSmsCodeLifetimeMs = 5 * 60 * 1000;
inline constexpr long long kSmsResendMs = 60 * 1000;
// Wrong codes allowed before the code is void.
inline constexpr int kSmsCodeTries = 5;

// Codes are kept hashed with their phone, never in the clear.
inline std::string smsCodeHash(const std::string& phone, const std::string& code) {
    return sha256Hex(phone + ":" + code);
}

}  // namespace kibbo::server
