/*
 * Stores content under its SHA-256 digest, so equal content shares one file. put and putBytes both
 * end in _write, which skips content already there and otherwise writes a temporary file and
 * renames it. fileOf leads from a digest back to the path.
 */
#include "store/blob_store.h"

#include "util/crypto.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kibbo::server {

namespace fs = std::filesystem;

BlobStore::BlobStore(std::string folder) : _folder(std::move(folder)) {}

// Letters, dots and slashes outside the set are refused, so a digest cannot name anything outside
// the folder.
bool BlobStore::isDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

BlobStore::Stored BlobStore::put(const std::string& sourceFile) const {
    std::ifstream in(sourceFile, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + sourceFile);
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + sourceFile);
    }
    return _write(content);
}

BlobStore::Stored BlobStore::putBytes(const std::string& content) const {
    return _write(content);
}

BlobStore::Stored BlobStore::_write(const std::string& content) const {
    Stored stored{sha256Hex(content), static_cast<std::int64_t>(content.size())};
    const fs::path target = fs::path(_folder) / stored.sha256;
    std::error_code ec;
    // The size check lets a file of the wrong length be replaced. With ec a missing file reads as
    // false instead of throwing.
    if (fs::is_regular_file(target, ec) &&
        fs::file_size(target, ec) == static_cast<std::uintmax_t>(stored.bytes)) {
        return stored;
    }
    fs::create_directories(_folder);
    // Process id and random digits keep simultaneous writers of the same content apart.
    const fs::path tmp = fs::path(_folder) / (stored.sha256 + ".tmp." + std::to_string(::getpid()) +
                                              "." + randomDigits(8));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Flushed first so that a full disk shows up in the test below, before the rename.
        out.flush();
        if (!out) {
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + tmp.string());
        }
    }
    // If two writers race, the later rename replaces the file with identical bytes.
    fs::rename(tmp, target);
    return stored;
}

std::optional<std::string> BlobStore::fileOf(const std::string& sha256) const {
    if (!isDigest(sha256)) {
        return std::nullopt;
    }
    const fs::path file = fs::path(_folder) / sha256;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link under a digest's name counts as
    // nothing stored.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        return std::nullopt;
    }
    return file.string();
}

}  // namespace kibbo::server
