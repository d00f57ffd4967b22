#include "core/json_file.h"

#include "core/log.h"
#include "core/posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kibbo {
namespace {

// The folder part of a path ("" when the path has no "/", "/" for "/x").
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void writeAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write", path);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes, flushes and closes `tmp`; throws on the first failure.
void writeTemporary(const std::string& tmp, std::string_view text) {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        throwErrno("open", tmp);
    }
    writeAll(fd.get(), text, tmp);
    if (::fsync(fd.get()) != 0) {
        throwErrno("fsync", tmp);
    }
    if (fd.close() != 0) {
        throwErrno("close", tmp);
    }
}

void syncFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        throwErrno("open", folder);
    }
    // Some file systems cannot sync a folder and say so with EINVAL; the rename is
    // done and there is nothing better to do there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        throwErrno("fsync", folder);
    }
}

}  // namespace

void writeJsonAtomic(const std::string& file, const Json& value) {
    // Encode first: an encoding error must not touch the disk.
    const std::string text = value.dump();

    const std::string folder = parentOf(file);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw std::system_error(ec, "create folder " + folder);
        }
    }

    const std::string tmp = file + ".tmp";
    try {
        writeTemporary(tmp, text);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        ErrnoText e = errnoText("rename", tmp, &file);
        ::unlink(tmp.c_str());
        throw std::system_error(e.error, std::generic_category(), e.what);
    }
    syncFolder(folder.empty() ? std::string(".") : folder);
}

void quarantine(const std::string& file, std::string_view logName,
                std::string_view error) noexcept {
    try {
        std::string line = lastComponent(file);
        line.append(" unreadable (").append(error).append("); quarantined as .bad");
        logLine(logName, line);

        const std::string bad = file + ".bad";
        std::string failure;
        std::error_code ec;
        std::filesystem::remove(bad, ec);  // no error when it does not exist
        if (ec) {
            failure = "delete " + bad + ": " + ec.message();
        } else if (::rename(file.c_str(), bad.c_str()) != 0) {
            failure = errnoMessage("rename", file, &bad);
        }
        if (!failure.empty()) {
            logLine(logName, "quarantine failed (" + failure + ")");
        }
    } catch (...) {
        // Only allocation can fail here; quarantine never fails its caller.
    }
}

TextFileRead readTextFile(const std::string& path) {
    TextFileRead result;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        result.status = errno == ENOENT ? FileReadStatus::missing : FileReadStatus::failed;
        result.error = errnoMessage("open", path);
        return result;
    }
    char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errnoMessage("read", path);
            result.text.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = FileReadStatus::ok;
    return result;
}

JsonFileRead readJsonFile(const std::string& path) {
    JsonFileRead result;
    TextFileRead read = readTextFile(path);
    result.status = read.status;
    if (read.status != FileReadStatus::ok) {
        result.error = std::move(read.error);
        return result;
    }
    std::string error;
    if (auto value = parseJson(read.text, &error)) {
        result.value = std::move(*value);
    } else {
        result.status = FileReadStatus::failed;
        result.error = std::move(error);
    }
    return result;
}

}  // namespace kibbo
