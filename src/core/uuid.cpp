/*
 * Draws 16 random bytes from OpenSSL and formats them as a version-4 UUID, throwing rather than
 * formatting bytes that were not delivered.
 */
#include "core/uuid.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kibbo {

std::string uuidV4() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Stays as the message when OpenSSL has queued no error.
        char reason[256] = "unknown error";
        if (unsigned long code = ERR_get_error(); code != 0) {
            ERR_error_string_n(code, reason, sizeof reason);
        }
        // Empties this thread's error queue, so leftovers are not taken for the failure of a later
        // OpenSSL call.
        ERR_clear_error();
        throw std::runtime_error(std::string("uuidV4: RAND_bytes failed: ") + reason);
    }
    return uuidV4FromBytes(bytes);
}

std::string uuidV4FromBytes(std::array<std::uint8_t, 16> bytes) {
    // Sets the version and variant bits: 0xff becomes 0x4f in byte 6 and 0xbf in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen after hex digits 8, 12, 16 and 20, i.e. before bytes 4, 6, 8, 10.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return out;
}

}  // namespace kibbo
