#include "services/matte_cache.h"

#include "core/sha256.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace kibbo {

namespace {

constexpr std::size_t kKeyDigits = 32;

std::string keyOfDigest(const std::string& hexDigest) {
    return hexDigest.substr(0, kKeyDigits) + "-" + std::string(MatteCache::kGeneration);
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Prepares into a staging file and renames it into place, so a reader never sees a
// half-written cache file under its final name.
Future<std::string> build(MatteCache::Prepare prepare, std::string root, std::string clip,
                          std::string key, std::string target) {
    const std::string staging = root + "/.staging";
    const std::string temporary = staging + "/" + key + "." + std::to_string(::getpid()) + ".tmp";
    try {
        std::filesystem::create_directories(staging);
        co_await prepare(temporary, clip);
        std::filesystem::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    co_return target;
}

}  // namespace

MatteCache::MatteCache(std::string root, Prepare prepare)
    : _root(std::move(root)), _prepare(std::move(prepare)) {}

MatteCache::~MatteCache() = default;

Future<std::string> MatteCache::ensure(std::string clip) {
    std::string key;
    try {
        key = keyForFile(clip);
    } catch (...) {
        return failedFuture<std::string>(std::current_exception());
    }
    std::string target = _root + "/" + key + ".kibmat";
    if (isFile(target)) {
        return readyFuture(std::move(target));
    }
    if (auto it = _inFlight->find(key); it != _inFlight->end()) {
        return it->second;
    }
    Future<std::string> result = build(_prepare, _root, std::move(clip), key, std::move(target));
    (*_inFlight)[key] = result;
    // Runs before any awaiter of the result resumes (waiters run in the order they
    // were added), so a caller that sees the failure can retry at once.
    std::weak_ptr<InFlight> weak = _inFlight;
    result.whenComplete([weak, key](Future<std::string>) {
        if (auto inFlight = weak.lock()) {
            inFlight->erase(key);
        }
    });
    return result;
}

std::string MatteCache::keyFor(std::span<const std::uint8_t> bytes) {
    return keyOfDigest(sha256Bytes(bytes));
}

std::string MatteCache::keyFor(std::string_view bytes) {
    return keyOfDigest(sha256Bytes(bytes));
}

std::string MatteCache::keyForFile(const std::string& path) {
    return keyOfDigest(sha256File(path));
}

}  // namespace kibbo
