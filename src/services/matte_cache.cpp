/*
 * Maps clips to prepared files by content. ensure hashes the clip into a key and returns the file
 * if it exists, otherwise goes to _build; renew first deletes a corrupt file and then takes the
 * same way. _build joins a build listed in _inFlight or starts one, and build() does the work in a
 * staging file. renew depends on _clipOf, which ensure fills, so ensure must have handed the file
 * out first.
 */
#include "services/matte_cache.h"

#include "core/sha256.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace kibbo {

namespace {

constexpr std::size_t kKeyDigits = 32;

// The generation is part of the name, so changing it makes every clip miss its old file. A key has
// 32 + 1 + 2 = 35 characters.
std::string keyOfDigest(const std::string& hexDigest) {
    return hexDigest.substr(0, kKeyDigits) + "-" + std::string(MatteCache::kGeneration);
}

// Whether a staging file name "<key>.<pid>.tmp" belongs to no running preparation.
bool isStaleStaging(std::string_view name) {
    if (!name.ends_with(".tmp")) {
        return false;
    }
    name.remove_suffix(4);
    // For "ab-p3.4711.tmp" the suffix is gone by now, and the text after the last dot, 4711, is
    // the process id.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    pid_t pid = 0;
    const char* end = name.data() + name.size();
    auto [at, error] = std::from_chars(name.data() + dot + 1, end, pid);
    // The whole text must be a number, so "47x" is refused. Zero and negative values must not
    // reach kill, where they address process groups.
    if (error != std::errc() || at != end || pid <= 0) {
        return false;
    }
    // Signal 0 only tests whether the process exists. Only ESRCH proves it gone; EPERM means it
    // runs under another user, so its file stays.
    return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

bool isFile(const std::string& path) {
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Prepares into a staging file and renames it into place, so a reader never sees a
// half-written cache file under its final name.
Future<std::string> build(MatteCache::Prepare prepare, std::string root, std::string clip,
                          std::string key, std::string target) {
    const std::string staging = root + "/.staging";
    // The process id keeps two processes preparing the same clip out of each other's staging file.
    const std::string temporary = staging + "/" + key + "." + std::to_string(::getpid()) + ".tmp";
    try {
        std::filesystem::create_directories(staging);
        co_await prepare(temporary, clip);
        std::filesystem::rename(temporary, target);
    } catch (...) {
        // Takes the removal's own error, so the one rethrown below is still the original failure.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    co_return target;
}

}  // namespace

MatteCache::MatteCache(std::string root, Prepare prepare)
    : _root(std::move(root)), _prepare(std::move(prepare)) {
    _removeStaleStaging();
}

void MatteCache::_removeStaleStaging() const {
    // At construction no preparation of this cache runs yet.
    std::error_code ec;
    std::filesystem::directory_iterator it(_root + "/.staging", ec);
    // A missing staging folder sets ec, so the loop does not start; an error while listing ends it
    // without a throw.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (isStaleStaging(it->path().filename().string())) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);  // a link goes, never its target
        }
    }
}

MatteCache::~MatteCache() = default;

Future<std::string> MatteCache::ensure(std::string clip) {
    std::string key;
    try {
        key = keyForFile(clip);
    } catch (...) {
        // ensure is no coroutine, so a hashing error would be thrown at the caller directly; this
        // delivers it through the Future like a failed build.
        return failedFuture<std::string>(std::current_exception());
    }
    std::string target = _root + "/" + key + ".kibmat";
    // Recorded before the file check, so renew also works for a file prepared in an earlier run.
    // For two clips of equal content the latest path is kept.
    _clipOf[target] = clip;
    if (isFile(target)) {
        return readyFuture(std::move(target));
    }
    return _build(std::move(clip), std::move(key), std::move(target));
}

Future<std::string> MatteCache::renew(const std::string& file) {
    auto clip = _clipOf.find(file);
    if (clip == _clipOf.end()) {
        return failedFuture<std::string>(std::make_exception_ptr(
            std::invalid_argument("not a file of the matte cache: " + file)));
    }
    // Cuts the root and "/" off the front and ".kibmat" off the end, 8 characters besides the
    // root. With root "/c", "/c/ab-p3.kibmat" has 15 characters: 15 - 2 - 8 leaves the 5 of
    // "ab-p3".
    std::string key = file.substr(_root.size() + 1, file.size() - _root.size() - 8);
    // A build under way renames its result over this file anyway, so the file is left to it.
    if (!_inFlight->contains(key)) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return failedFuture<std::string>(
                std::make_exception_ptr(std::system_error(ec, "delete " + file)));
        }
    }
    return _build(clip->second, std::move(key), file);
}

Future<std::string> MatteCache::_build(std::string clip, std::string key, std::string target) {
    if (auto it = _inFlight->find(key); it != _inFlight->end()) {
        return it->second;
    }
    // The free function gets copies of _prepare and _root, so the build can outlive the cache. key
    // is copied too, as it is needed below.
    Future<std::string> result = build(_prepare, _root, std::move(clip), key, std::move(target));
    (*_inFlight)[key] = result;
    // Runs before any awaiter of the result resumes (waiters run in the order they
    // were added), so a caller that sees the failure can retry at once.
    std::weak_ptr<InFlight> weak = _inFlight;
    // Added after the entry is stored, so the callback finds it to erase. A finished build must
    // leave the map, or a failed one would be handed to every later call.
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
