#pragma once

// The matte cache: each pet action clip prepared once into a matte cache file, named
// by the clip's content, and reused afterwards.

#include "core/async/future.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kibbo {

// One per pet window; loop thread only. Cache files are `<root>/<key>.kibmat`; they
// appear only complete (prepared under `<root>/.staging/<key>.<pid>.tmp`, synced by the
// preparation, then renamed) and are deleted only when found corrupt (renew).
class MatteCache {
  public:
    // Writes the matte cache file `destination` from the clip `source`
    // (Seethru::prepare in the application). Its value is not used.
    using Prepare =
        std::function<Future<std::int64_t>(std::string destination, std::string source)>;

    // The pipeline generation: files of another generation are simply not found.
    static constexpr std::string_view kGeneration = "p3";

    // Removes the staging files that preparations killed with their process left behind
    // (those of processes that are gone, and of an earlier process with this one's id).
    MatteCache(std::string root, Prepare prepare);
    ~MatteCache();
    MatteCache(const MatteCache&) = delete;
    MatteCache& operator=(const MatteCache&) = delete;

    // The cache file for the clip file `clip`, prepared first when missing. Hashes the
    // whole clip on every call, on the calling thread (a few MB per clip), so a clip
    // replaced under the same name gets its own file. Concurrent calls for one content
    // share one preparation. Fails when the clip cannot be read (std::system_error) or
    // the preparation fails (its error); nothing is left in the cache then, and the
    // next call tries again.
    Future<std::string> ensure(std::string clip);

    // For a cache file that ensure handed out and that turned out corrupt when opened
    // (a file left by a power cut or an older build): deletes it and prepares its clip
    // again, as ensure does (sharing a build already under way). Fails with
    // std::invalid_argument for a file this cache did not hand out, and as ensure.
    Future<std::string> renew(const std::string& file);

    // The first 32 lower-case hex digits of the SHA-256 of `bytes`, "-" and kGeneration.
    static std::string keyFor(std::span<const std::uint8_t> bytes);
    static std::string keyFor(std::string_view bytes);
    // keyFor of a file's content, streamed (never held in memory). Fails with
    // std::system_error when the file cannot be read.
    static std::string keyForFile(const std::string& path);

    const std::string& root() const { return _root; }

  private:
    using InFlight = std::map<std::string, Future<std::string>>;

    Future<std::string> _build(std::string clip, std::string key, std::string target);
    void _removeStaleStaging() const;

    std::string _root;
    Prepare _prepare;
    // Builds under way by key. Shared so a build that ends after the cache is gone
    // finds nothing to clean up.
    std::shared_ptr<InFlight> _inFlight = std::make_shared<InFlight>();
    // The clip each handed-out cache file was made from, for renew.
    std::map<std::string, std::string> _clipOf;
};

}  // namespace kibbo
