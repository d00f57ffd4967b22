#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kibbo::server {

// Package files and card pictures, kept by content: <folder>/<sha256>, one file per
// distinct content. A name is only ever made from a digest this service computed or
// checked (64 lower-case hexadecimal digits), never from a request's path.
// Thread-safe: files are written whole under a temporary name and renamed.
class BlobStore {
  public:
    explicit BlobStore(std::string folder);

    // 64 lower-case hexadecimal digits.
    static bool isDigest(const std::string& text);

    // Copies the file in and returns its digest and size. Throws std::runtime_error when
    // the file cannot be read or the copy cannot be written.
    struct Stored {
        std::string sha256;
        std::int64_t bytes = 0;
    };
    Stored put(const std::string& sourceFile) const;
    Stored putBytes(const std::string& content) const;

    // The file of a stored digest, or none (not a digest, or nothing stored under it).
    std::optional<std::string> fileOf(const std::string& sha256) const;

    const std::string& folder() const { return _folder; }

  private:
    Stored _write(const std::string& content) const;

    std::string _folder;
};

}  // namespace kibbo::server
