#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kibbo {

// A random version-4 UUID in lower case, e.g. "3f2b8c1e-9a4d-4c7e-b1f0-5d6e7a8b9c0d":
// 16 bytes from OpenSSL's RAND_bytes, formatted by uuidV4FromBytes. Thread-safe.
// Fails with std::runtime_error ("uuidV4: RAND_bytes failed: <OpenSSL's reason>")
// when the secure random source cannot deliver; it never falls back to a weaker one.
std::string uuidV4();

// The formatting step of uuidV4, exactly: byte 6 := (byte 6 AND 0x0f) OR
// 0x40; byte 8 := (byte 8 AND 0x3f) OR 0x80; the 16 bytes as 32 lower-case hex
// digits, with hyphens after digits 8, 12, 16 and 20.
std::string uuidV4FromBytes(std::array<std::uint8_t, 16> bytes);

}  // namespace kibbo
