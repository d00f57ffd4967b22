#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kibbo {

// SHA-256 digests through OpenSSL EVP, as 64 lower-case hexadecimal digits.
// Thread-safe; no shared state.

// The size of the one buffer sha256File reads through; a file of any size costs this
// much memory.
inline constexpr std::size_t kSha256FileBufferSize = 64 * 1024;

// The digest of a byte buffer. Fails with std::runtime_error only if OpenSSL itself
// fails.
std::string sha256Bytes(std::span<const std::uint8_t> bytes);
std::string sha256Bytes(std::string_view bytes);

// The digest of a file's whole content, streamed through a fixed buffer (the file is
// never held in memory). A file that cannot be opened or read (missing, a folder, no
// permission, an I/O error) fails with std::system_error whose code is the errno and
// whose what() is "open <path>: <reason>" or "read <path>: <reason>"; an OpenSSL
// failure with std::runtime_error. Callers that only want "matches or not" catch
// std::exception.
std::string sha256File(const std::string& path);

}  // namespace kibbo
