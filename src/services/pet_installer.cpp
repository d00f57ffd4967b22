/*
 * Downloads a list of files into a staging folder, verifies them and swaps the folder into place
 * by renaming. install runs the steps in order: prepare the staging folder, prune it, fetch each
 * file, prune again, check the package as a whole, swap. The helpers log their own errors and
 * report a bool, so install only decides whether to go on. Verified files stay staged after a
 * failed attempt and are reused by the next one. recoverSwaps handles a process that died between
 * the two renames of a swap.
 */
#include "services/pet_installer.h"

#include "core/error_text.h"
#include "core/file_calls.h"
#include "core/log.h"
#include "core/sha256.h"
#include "services/pet_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "kibbo.install";
// Both names start with a dot because PetLibrary skips dot folders when it scans the root;
// otherwise staged and set-aside packages could show up as pets.
constexpr std::string_view kStagingFolder = ".downloading";
constexpr std::string_view kOldPrefix = ".old-";

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through unchanged.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// The entry itself, never what a link leads to.
fs::file_status entryStatus(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec);
}

// A dangling link counts as existing, since the link itself is looked at. An entry whose status
// cannot be read counts as absent.
bool entryExists(const std::string& path) {
    return fs::exists(entryStatus(path));
}

void renameOrThrow(const std::string& from, const std::string& to) {
    if (fileCalls().rename(from.c_str(), to.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "rename " + from + " to " + to);
    }
}

// A regular file (not a link) of exactly `asset.bytes` whose digest is `asset.sha256`.
bool matches(const std::string& file, const CustomAsset& asset) {
    try {
        // The size is compared first, so a truncated file is refused without hashing it. Any error
        // gives false, which makes the caller treat the file as not there yet.
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::int64_t>(info.st_size) != asset.bytes) {
            return false;
        }
        return sha256File(file) == asset.sha256;
    } catch (...) {
        return false;
    }
}

// A real folder at `path`: anything else there (a link, a file) is removed first.
void ensureRealFolder(const std::string& path) {
    fs::file_status status = entryStatus(path);
    if (fs::exists(status) && !fs::is_directory(status)) {
        fs::remove(path);
    }
    fs::create_directory(path);
}

enum class Kind { file, folder };

}  // namespace

PetInstaller::PetInstaller(std::string root, DownloadTransport& transport)
    : _root(std::move(root)), _transport(transport) {}

Future<bool> PetInstaller::install(CustomAssets assets, StillWanted stillWanted, PetOrigin origin,
                                   OnProgress onProgress) {
    const std::string petId = assets.petId;
    // The readers admit only these; a path built from anything else could leave the root.
    if (!isCustomPetId(petId) && !isPaidPetId(petId)) {
        logLine(kLog, petId + ": not a pet id of a delivery");
        co_return false;
    }
    const std::string staging = _root + "/" + std::string(kStagingFolder) + "/" + petId;
    // Links or stray files planted in the staging folder are gone before anything is
    // written through them.
    if (!_makeStaging(staging, petId) || !_prune(staging, assets)) {
        co_return false;
    }
    const auto total = static_cast<std::int64_t>(assets.files.size());
    std::int64_t done = 0;
    bool failed = false;
    // A failed file does not stop the others. With three files and the second failing, progress
    // reports 1 of 3 and 2 of 3 and the result is false, but two files are staged for the next
    // attempt.
    for (const CustomAsset& file : assets.files) {
        if (!stillWanted()) {
            co_return false;
        }
        Future<bool> ensuring = _ensureFile(staging, file);
        if (!co_await ensuring) {
            failed = true;
            continue;
        }
        ++done;
        if (onProgress) {
            onProgress(done, total);
        }
    }
    if (failed || !stillWanted()) {
        co_return false;
    }
    // Entries may have appeared while the downloads were awaited. The whole folder becomes the
    // package, so strays have to go before the check and the swap.
    if (!_prune(staging, assets)) {
        co_return false;
    }
    // The digests only prove that the files match the list; this proves that together they make
    // the expected pet.
    if (!isComplete(staging, petId, origin)) {
        logLine(kLog, petId + ": the delivered files do not make a complete pet");
        co_return false;
    }
    // The last chance to cancel: nothing is awaited from here on, and the swap runs through once
    // begun.
    if (!stillWanted()) {
        co_return false;
    }
    co_return _install(staging, petId);
}

Future<bool> PetInstaller::_ensureFile(std::string staging, CustomAsset file) {
    const std::string target = staging + "/" + file.path;
    // A file verified in an earlier attempt costs no download.
    if (matches(target, file)) {
        co_return true;
    }
    const std::string part = target + ".part";
    std::string failure;
    try {
        fs::create_directories(fs::path(part).parent_path());
        Future<void> downloading = _transport.download(file.url, part);
        co_await downloading;
    } catch (const DownloadFailed& e) {
        failure = e.reason();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The text doubles as the failure flag. An error that carries no text falls through to the
    // size and digest check below.
    if (!failure.empty()) {
        logLine(kLog, file.path + ": " + failure + "; next time");
        co_return false;
    }
    // Checked under the .part name, so that only verified content is ever renamed to the final
    // name by this method. A bad part is deleted and the next attempt fetches it afresh.
    if (!matches(part, file)) {
        logLine(kLog, file.path + ": size or sha256 does not match; next time");
        std::error_code ignored;
        fs::remove(part, ignored);
        co_return false;
    }
    try {
        renameOrThrow(part, target);
    } catch (...) {
        logLine(kLog, file.path + ": " + errorText(std::current_exception()) + "; next time");
        co_return false;
    }
    co_return true;
}

bool PetInstaller::_makeStaging(const std::string& staging, const std::string& petId) {
    try {
        fs::create_directories(_root);
        // ensureRealFolder creates one level only, so the parent must come before the pet's own
        // folder.
        ensureRealFolder(_root + "/" + std::string(kStagingFolder));
        ensureRealFolder(staging);
        return true;
    } catch (...) {
        logLine(kLog, petId + ": could not clear old staged files (" +
                          errorText(std::current_exception()) + "); next time");
        return false;
    }
}

// Deletes every staged entry that the list does not account for. A leftover .part file is such an
// entry unless it is itself listed, so an interrupted download starts again from its first byte.
bool PetInstaller::_prune(const std::string& staging, const CustomAssets& assets) {
    // Each listed path is a file and each of its folders a folder; an entry of the wrong
    // kind would block the file for good, so it goes like any stray.
    std::map<std::string, Kind> keep;
    for (const CustomAsset& asset : assets.files) {
        // Paths are compared in lower case, so an entry that differs from the list only in case is
        // kept.
        const std::string path = lowered(asset.path);
        keep[path] = Kind::file;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // For "Img/idle/a.png" this adds "img" and "img/idle" as folders. emplace leaves an
            // existing entry alone and the assignment above overwrites one, so a path listed as a
            // file stays a file in either order.
            keep.emplace(path.substr(0, slash), Kind::folder);
        }
    }
    try {
        // Collected in full before anything is deleted, because deleting during the walk could
        // pull folders from under the iterator.
        std::vector<std::pair<std::string, fs::file_status>> entries;
        // Without follow_directory_symlink: a link to a folder is listed, never entered.
        for (fs::recursive_directory_iterator it(staging), end; it != end; ++it) {
            entries.emplace_back(it->path().string(), it->symlink_status());
        }
        for (const auto& [path, status] : entries) {
            const std::string relative =
                lowered(fs::path(path).lexically_relative(staging).generic_string());
            auto kept = keep.find(relative);
            const bool stays = kept != keep.end() && !fs::is_symlink(status) &&
                               (kept->second == Kind::file ? fs::is_regular_file(status)
                                                           : fs::is_directory(status));
            // Children of a folder removed earlier in this loop are still in the list but already
            // gone.
            if (stays || !entryExists(path)) {
                continue;
            }
            // remove_all takes a link as a link and never enters one inside a folder.
            fs::remove_all(path);
        }
        return true;
    } catch (...) {
        logLine(kLog, assets.petId + ": could not clear old staged files (" +
                          errorText(std::current_exception()) + "); next time");
        return false;
    }
}

// Swaps by two renames: the installed package moves aside, then the staged one takes its place.
// Between them the pet has no folder under its own name, and that is the gap recoverSwaps repairs.
bool PetInstaller::_install(const std::string& staging, const std::string& petId) {
    const std::string target = _root + "/" + petId;
    const std::string aside = _root + "/" + std::string(kOldPrefix) + petId;
    try {
        // A leftover from an earlier swap would make the rename below fail, since a folder cannot
        // be renamed onto one that is not empty.
        if (entryExists(aside)) {
            fs::remove_all(aside);
        }
        if (entryExists(target)) {
            renameOrThrow(target, aside);
        }
        try {
            renameOrThrow(staging, target);
        } catch (...) {
            // Puts the previous package back when the second rename fails, then passes the error
            // on to the outer handler, which logs it.
            if (entryExists(aside) && !entryExists(target)) {
                renameOrThrow(aside, target);
            }
            throw;
        }
    } catch (...) {
        logLine(kLog, petId + ": install failed (" + errorText(std::current_exception()) +
                          "); next time");
        return false;
    }
    // The new package is in place by now, so a failure to delete the old one is only logged and
    // the result stays true.
    if (entryExists(aside)) {
        std::error_code ec;
        fs::remove_all(aside, ec);
        if (ec) {
            logLine(kLog, petId + ": could not delete the old folder (" +
                              std::system_error(ec, "remove " + aside).what() + ")");
        }
    }
    logLine(kLog, petId + " installed");
    return true;
}

bool PetInstaller::isComplete(const std::string& folder, const std::string& petId,
                              PetOrigin origin) {
    try {
        Pet pet = loadPetPackage(folder);
        // A package that is valid but names another id or origin is refused as well.
        return pet.id == petId && pet.origin == origin && pet.isComplete();
    } catch (...) {
        return false;
    }
}

void PetInstaller::recoverSwaps(const std::string& root) {
    std::error_code ec;
    // Names are gathered first because the second loop renames and deletes entries of the same
    // folder.
    std::vector<std::string> asides;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(kOldPrefix)) {
            asides.push_back(name);
        }
    }
    for (const std::string& name : asides) {
        // ".old-" is five characters, so ".old-abc" gives "abc"; a name whose rest is not a custom
        // or paid pet id is left untouched.
        const std::string petId = name.substr(kOldPrefix.size());
        if (!isCustomPetId(petId) && !isPaidPetId(petId)) {
            continue;
        }
        const std::string aside = root + "/" + name;
        const std::string target = root + "/" + petId;
        try {
            if (entryExists(target)) {
                fs::remove_all(aside);
            } else {
                renameOrThrow(aside, target);
                logLine(kLog,
                        petId + ": the previous package is back after an interrupted install");
            }
        } catch (...) {
            logLine(kLog, petId + ": interrupted install not undone (" +
                              errorText(std::current_exception()) + ")");
        }
    }
}

}  // namespace kibbo
