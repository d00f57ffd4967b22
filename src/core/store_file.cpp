/*
 * Reads and writes a store's JSON file, with _unread carrying the outcome of the last read to the
 * next write. While it is set, a write must first rename the existing file out of the way; if that
 * throws, nothing is written and the flag stays set.
 */
#include "core/store_file.h"

#include "core/file_calls.h"
#include "core/log.h"
#include "core/posix_file.h"

#include <cerrno>
#include <utility>

namespace kibbo {
namespace {

// Names tried for the file kept aside, before the write gives up.
constexpr int kAsideNames = 100;

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

StoreFile::StoreFile(std::string path, std::string logName)
    : _path(std::move(path)), _logName(std::move(logName)) {}

JsonFileRead StoreFile::read() {
    JsonFileRead result = readJsonFile(_path);
    _unread = result.status == FileReadStatus::unreadable;
    if (_unread) {
        logLine(_logName,
                lastComponent(_path) + " unreadable (" + result.error + "); left in place");
    }
    return result;
}

WriteReport StoreFile::write(const Json& value) {
    if (_unread) {
        _keepAside();
    }
    return writeJsonAtomic(_path, value);
}

void StoreFile::_keepAside() {
    for (int n = 0; n < kAsideNames; ++n) {
        // Tries ".unread", then ".unread.1" and so on up to ".unread.99".
        const std::string aside = _path + ".unread" + (n == 0 ? "" : "." + std::to_string(n));
        // The rename refuses an existing target in one step, so no separate existence test can go
        // stale between check and move.
        if (fileCalls().renameNoReplace(_path.c_str(), aside.c_str()) == 0) {
            logLine(_logName,
                    lastComponent(_path) + " was not read; kept as " + lastComponent(aside));
            _unread = false;
            return;
        }
        if (errno == ENOENT) {
            _unread = false;  // gone meanwhile: nothing to keep
            return;
        }
        if (errno != EEXIST) {
            throwErrno("keep aside", _path, &aside);
        }
    }
    // Every name was taken. throwErrno reports the current errno, so it is set again here in case
    // cleanup in the loop changed it.
    errno = EEXIST;
    throwErrno("keep aside", _path);
}

}  // namespace kibbo
