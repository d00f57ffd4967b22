#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo::server {

// Bytes from OpenSSL's secure random source; throws std::runtime_error when it fails.
std::vector<unsigned char> secureRandomBytes(std::size_t count);

// `count` decimal digits, each uniform (rejection sampling, no modulo bias).
std::string randomDigits(std::size_t count);

// 256 random bits as 64 lower-case hexadecimal digits.
std::string newToken();

// SHA-256 of text as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);

// HMAC-SHA256 of text under key, as 64 lower-case hexadecimal digits.
std::string hmacSha256Hex(std::string_view key, std::string_view text);

// Standard base64 with padding; decoding returns false for anything else.
std::string base64Encode(std::string_view bytes);
bool base64Decode(std::string_view text, std::string& bytes);

std::string toHex(const unsigned char* data, std::size_t size);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace kibbo::server
