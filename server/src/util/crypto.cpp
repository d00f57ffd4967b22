/*
 * Wraps OpenSSL's random source, digest, HMAC and base64 calls in functions on standard strings
 * and vectors. Tokens, digests and signatures leave as hex through toHex. A failing random, digest
 * or HMAC call throws, while base64Decode reports bad text by returning false.
 */
#include "util/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kibbo::server {

std::vector<unsigned char> secureRandomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("secure random source failed");
    }
    return bytes;
}

std::string randomDigits(std::size_t count) {
    std::string digits;
    digits.reserve(count);
    // Rejected bytes leave a round short, so rounds repeat until count digits are there. With
    // count 6 and one byte of 252, the first round gives 5 digits and the next supplies the last.
    while (digits.size() < count) {
        for (unsigned char b : secureRandomBytes(count)) {
            // 250 is the largest multiple of 10 not above 256: higher bytes would favour
            // the low digits.
            if (b < 250 && digits.size() < count) {
                // For example 249 gives '9' and 130 gives '0'.
                digits.push_back(static_cast<char>('0' + b % 10));
            }
        }
    }
    return digits;
}

std::string newToken() {
    auto bytes = secureRandomBytes(32);
    return toHex(bytes.data(), bytes.size());
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return toHex(digest, size);
}

std::string hmacSha256Hex(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest,
             &size) == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return toHex(digest, size);
}

std::string base64Encode(std::string_view bytes) {
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. EVP_EncodeBlock
    // also writes a terminating zero, which falls on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool base64Decode(std::string_view text, std::string& bytes) {
    if (text.size() % 4 != 0) {
        return false;
    }
    bytes.assign(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) {
        return false;
    }
    // EVP_DecodeBlock counts the padding as data.
    std::size_t size = static_cast<std::size_t>(written);
    // Each '=' at the end means one byte too many: "TQ==" decodes to 3 bytes, two are dropped and
    // "M" is left.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    bytes.resize(size);
    return true;
}

std::string toHex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0xa7 gives 'a', then '7'.
        hex[2 * i] = kDigits[data[i] >> 4];
        hex[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
    return hex;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads a.size() bytes from both texts, so the lengths must match first; texts
    // of different length return at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kibbo::server
