#include "core/json_file.h"

#include "core/file_calls.h"
#include "core/log.h"
#include "core/posix_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <random>
#include <system_error>

namespace kibbo {
namespace {

constexpr std::string_view kFilesLog = "kibbo.files";
constexpr std::string_view kTmpMark = ".tmp";
// Tries at a fresh temporary name before giving up (only a crowd of planted names fails).
constexpr int kNameTries = 16;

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

// Closes through fileCalls() when it goes; close() where the result matters.
class CallsFd {
  public:
    explicit CallsFd(int fd) : _fd(fd) {}
    CallsFd(const CallsFd&) = delete;
    CallsFd& operator=(const CallsFd&) = delete;
    ~CallsFd() { close(); }
    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    int close() { return _fd < 0 ? 0 : fileCalls().close(std::exchange(_fd, -1)); }

  private:
    int _fd;
};

std::string randomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix) {
        c = kAlphabet[pick(random)];
    }
    return suffix;
}

// Whether a temporary sibling named `name` (for the file `base`) belongs to no running
// writer: the fixed name of older builds, or "<base>.tmp.<pid>.<random>" whose process
// is gone or is this one.
bool isStaleTemporary(std::string_view name, const std::string& base) {
    if (!name.starts_with(base) || !name.substr(base.size()).starts_with(kTmpMark)) {
        return false;
    }
    std::string_view rest = name.substr(base.size() + kTmpMark.size());
    if (rest.empty()) {
        return true;
    }
    if (!rest.starts_with('.')) {
        return false;
    }
    rest.remove_prefix(1);
    pid_t pid = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() || *end != '.' || pid <= 0) {
        return false;
    }
    return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isStaleTemporary(name, base)) {
            // unlink removes a planted link itself, never what it points to; a folder
            // there stays (and is harmless: the temporary names are fresh).
            fileCalls().unlink(it->path().c_str());
        }
    }
}

void writeAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        ssize_t n = fileCalls().write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write", path);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Creates a fresh temporary sibling of `file`: never an existing name, never through a
// link, readable by the user alone from its first byte.
std::pair<int, std::string> createTemporary(const std::string& file) {
    const std::string prefix =
        file + std::string(kTmpMark) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 1;; ++attempt) {
        std::string tmp = prefix + randomSuffix();
        int fd = fileCalls().open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
        if (fd >= 0) {
            return {fd, std::move(tmp)};
        }
        if (errno != EEXIST || attempt == kNameTries) {
            throwErrno("open", tmp);
        }
    }
}

// Writes, flushes and closes the temporary file; throws on the first failure.
void writeTemporary(int descriptor, const std::string& tmp, std::string_view text) {
    CallsFd fd(descriptor);
    writeAll(fd.get(), text, tmp);
    if (fileCalls().fsync(fd.get()) != 0) {
        throwErrno("fsync", tmp);
    }
    if (fd.close() != 0) {
        throwErrno("close", tmp);
    }
}

// The reason the folder could not be synced, or empty.
std::string syncFolder(const std::string& folder) {
    CallsFd fd(fileCalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd.valid()) {
        return errnoMessage("open", folder);
    }
    // Some file systems cannot sync a folder and say so with EINVAL; the rename is
    // done and there is nothing better to do there.
    if (fileCalls().fsync(fd.get()) != 0 && errno != EINVAL) {
        return errnoMessage("fsync", folder);
    }
    return {};
}

// Creates the folder of `file` with all missing ancestors; returns it ("" for none).
std::string createParentFolder(const std::string& file) {
    std::string folder = parentOf(file);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw std::system_error(ec, "create folder " + folder);
        }
    }
    return folder;
}

}  // namespace

WriteReport writeJsonAtomic(const std::string& file, const Json& value) {
    // Encode first: an encoding error must not touch the disk.
    return writeTextAtomic(file, value.dump());
}

void appendToFile(const std::string& file, std::string_view text) {
    createParentFolder(file);
    CallsFd fd(fileCalls().open(file.c_str(),
                                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        throwErrno("open", file);
    }
    writeAll(fd.get(), text, file);
    if (fileCalls().fsync(fd.get()) != 0) {
        throwErrno("fsync", file);
    }
    if (fd.close() != 0) {
        throwErrno("close", file);
    }
}

WriteReport writeTextAtomic(const std::string& file, std::string_view text) {
    const std::string folder = createParentFolder(file);
    removeStaleTemporaries(folder, lastComponent(file));

    auto [fd, tmp] = createTemporary(file);
    try {
        writeTemporary(fd, tmp, text);
    } catch (...) {
        fileCalls().unlink(tmp.c_str());
        throw;
    }
    if (fileCalls().rename(tmp.c_str(), file.c_str()) != 0) {
        ErrnoText e = errnoText("rename", tmp, &file);
        fileCalls().unlink(tmp.c_str());
        throw std::system_error(e.error, std::generic_category(), e.what);
    }
    // From here on the file has been replaced: nothing may report the write as failed.
    WriteReport report;
    try {
        report.folderNotSynced = syncFolder(folder.empty() ? std::string(".") : folder);
        if (!report.folderNotSynced.empty()) {
            logLine(kFilesLog, lastComponent(file) + " saved, but its folder was not synced (" +
                                   report.folderNotSynced + ")");
        }
    } catch (...) {
        // Only allocation can fail here.
    }
    return report;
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
        } else if (fileCalls().rename(file.c_str(), bad.c_str()) != 0) {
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
    // Non-blocking so that a FIFO or a device cannot hang the read; it is refused below.
    CallsFd fd(fileCalls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd.valid()) {
        result.status = errno == ENOENT ? FileReadStatus::missing : FileReadStatus::unreadable;
        result.error = errnoMessage("open", path);
        return result;
    }
    struct stat info {};
    if (fileCalls().fstat(fd.get(), &info) != 0) {
        result.status = FileReadStatus::unreadable;
        result.error = errnoMessage("stat", path);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = FileReadStatus::failed;
        result.error = path + " is not a regular file";
        return result;
    }
    char buffer[16 * 1024];
    for (;;) {
        ssize_t n = fileCalls().read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = FileReadStatus::unreadable;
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
