// The parts of Pet that look at the package on disk. They only query the file system:
// a folder that vanishes between calls gives false or an empty list, never an error.

#include "domain/pet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kibbo {
namespace {

// `path` resolves (through any symbolic links) to `dir` or to a place below it.
bool resolvesInside(const fs::path& path, const std::string& dir) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) {
        return false;
    }
    fs::path root = fs::canonical(dir, ec);
    if (ec) {
        return false;
    }
    std::string prefix = root.string();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return resolved == root || resolved.string().starts_with(prefix);
}

// ^<key>-\d+\.wav$ with `key` taken literally and \d an ASCII digit.
bool isVoiceLineName(std::string_view name, std::string_view key) {
    constexpr std::string_view kExtension = ".wav";
    if (!name.starts_with(key)) {
        return false;
    }
    name.remove_prefix(key.size());
    // "-", at least one digit, ".wav"
    if (name.size() < 2 + kExtension.size() || !name.starts_with('-') ||
        !name.ends_with(kExtension)) {
        return false;
    }
    std::string_view number = name.substr(1, name.size() - 1 - kExtension.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file of the package proper: a regular file, or a link that stays inside the package
// and ends at one. A folder, a FIFO or a device standing at the name is no cover and no
// clip.
bool isPackageFile(const std::string& dir, const std::string& name) {
    std::error_code ec;
    return packageFileExists(dir, name) && fs::is_regular_file(fs::status(dir + "/" + name, ec)) &&
           !ec;
}

}  // namespace

bool packageFileExists(const std::string& dir, std::string_view name) {
    fs::path path = dir + "/" + std::string(name);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) {
        return false;
    }
    // A plain entry of the folder is inside by construction (the name is bare); only a
    // link can lead elsewhere.
    return !fs::is_symlink(status) || resolvesInside(path, dir);
}

bool Pet::isComplete() const {
    return missingFiles().empty();
}

std::vector<std::string> Pet::missingFiles() const {
    std::vector<std::string> missing;
    if (!isPackageFile(dir, cover)) {
        missing.push_back(cover);
    }
    for (const std::string& key : actions) {
        if (!isPackageFile(dir, key + ".mp4")) {
            missing.push_back(key + ".mp4");
        }
    }
    return missing;
}

std::vector<std::string> Pet::voiceLines(std::string_view voiceId, std::string_view key) const {
    // Voice ids also arrive from synced settings; only a real voice id names a folder.
    if (!isValidPetId(voiceId)) {
        return {};
    }
    std::string folder = dir + "/voices/" + std::string(voiceId);
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || !resolvesInside(folder, dir)) {
        return {};
    }
    std::vector<std::string> lines;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isVoiceLineName(name, key)) {
            continue;
        }
        std::error_code entryError;
        if (it->is_directory(entryError) || entryError) {
            continue;
        }
        std::string path = folder + "/" + name;
        if (it->is_symlink(entryError) && !resolvesInside(path, dir)) {
            continue;
        }
        lines.push_back(std::move(path));
    }
    if (ec) {
        return {};
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace kibbo
