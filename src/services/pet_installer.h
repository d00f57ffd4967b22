#pragma once

// Turns a delivered file list into an installed pet package under the custom pet root R:
//
//   R/<petId>                         the installed package
//   R/.downloading/<petId>/<path>     verified files of the next package (kept between
//                                     attempts and restarts)
//   R/.downloading/<petId>/<path>.part  a file being downloaded
//   R/.old-<petId>                    the previous package for a moment during the swap
//
// Files are downloaded one after another into the staging folder and verified by size
// and SHA-256; the staging folder is pruned of everything the list does not name (links
// are removed, never followed); the result must be a complete pet of the expected id and
// origin; then it is renamed into place. Nothing is retried within an attempt: a failure
// logs a line ending in "next time" under "kibbo.install" and the attempt reports false.
// Nothing outside R is ever written or deleted.
//
// Loop thread only. No lock of its own: callers keep one install per pet id at a time.

#include "core/async/future.h"
#include "domain/custom_assets.h"
#include "domain/pet.h"
#include "facilities/download_transport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kibbo {

class PetInstaller {
  public:
    using StillWanted = std::function<bool()>;
    using OnProgress = std::function<void(std::int64_t done, std::int64_t total)>;

    // `transport` outlives the installer.
    PetInstaller(std::string root, DownloadTransport& transport);

    // True when the package is installed. `stillWanted` is asked between steps (false
    // ends the attempt); `onProgress(files ensured, files)` follows each verified file.
    // Never fails: every failure is logged and gives false.
    Future<bool> install(CustomAssets assets, StillWanted stillWanted, PetOrigin origin,
                         OnProgress onProgress = {});

    // pet.json in `folder` parses, names `petId` and `origin`, and the pet is complete.
    // Any error counts as incomplete.
    static bool isComplete(const std::string& folder, const std::string& petId, PetOrigin origin);

    // Finishes swaps that a killed process left half done: R/.old-<id> goes back to
    // R/<id> when that is missing, and is deleted when R/<id> is there (it was renamed
    // in whole, after verification). Never fails; problems are logged.
    static void recoverSwaps(const std::string& root);

    const std::string& root() const { return _root; }

  private:
    Future<bool> _ensureFile(std::string staging, CustomAsset file);
    bool _makeStaging(const std::string& staging, const std::string& petId);
    bool _prune(const std::string& staging, const CustomAssets& assets);
    bool _install(const std::string& staging, const std::string& petId);

    std::string _root;
    DownloadTransport& _transport;
};

}  // namespace kibbo
