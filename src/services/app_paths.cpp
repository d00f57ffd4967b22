/*
 * Works out where data and built-in pets live, by joining text alone. The data folder starts from
 * HOME, and the pets and cache folders hang off whatever data folder the caller passes. The
 * built-in pets are found from the running executable's own path, so they follow the program
 * wherever it is installed.
 */
#include "services/app_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kibbo {
namespace {

// The folder part of a path: everything before the last "/" ("" when there is none).
std::string_view folderOf(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            throw StateError(std::string("cannot read /proc/self/exe: ") + std::strerror(errno));
        }
        // readlink neither ends the text with a zero nor reports a cut, so a completely filled
        // buffer may hold a shortened path. It is doubled, 4096 to 8192, and read again.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            // The kernel marks an executable replaced on disk (a rebuild while the app
            // runs); its folder is still the right one.
            constexpr std::string_view kDeleted = " (deleted)";
            if (path.ends_with(kDeleted)) {
                path.resize(path.size() - kDeleted.size());
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string appDataRoot() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw StateError("HOME is not set");
    }
    return std::string(home) + "/Library/Application Support/com.kibbo/kibbo";
}

std::string customPetsRoot(std::string_view dataFolder) {
    return std::string(dataFolder) + "/pets";
}

std::string matteCacheRoot(std::string_view dataFolder) {
    return std::string(dataFolder) + "/matte-cache/v1";
}

std::string builtinPetsRoot() {
    return builtinPetsRootFor(executablePath());
}

std::string builtinPetsRootFor(std::string_view executablePath) {
    const std::string_view folder = folderOf(executablePath);
    if (folder.ends_with("/Contents/MacOS")) {
        // "/X.app/Contents/MacOS/x" has the folder "/X.app/Contents/MacOS", which is cut once more
        // to "/X.app/Contents".
        std::string root(folderOf(folder));  // ".../Contents"
        root.append("/Frameworks/App.framework/Resources/")
            .append(kBundleAssetFolder)
            .append("/assets/pets");
        return root;
    }
    // "/opt/bin/x" gives "/opt/bin/../share/kibbo/assets/pets"; the ".." stays in the text.
    return std::string(folder) + "/../share/kibbo/assets/pets";
}

}  // namespace kibbo
