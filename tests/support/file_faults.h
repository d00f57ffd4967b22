#pragma once

// Fault injection for the data folder's file code: while a FileFaults lives, fileCalls()
// are its own. Every call is recorded in order and passed to the system, except the one
// call armed to fail, which fails with the chosen errno (or, for a write, writes half).
//
// A test records the calls of one operation, then runs the operation again once per call
// and per fault that the call can meet: every call site in turn.

#include "core/file_calls.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kibbo::test {

enum class FileCall { open, read, write, fstat, fsync, close, rename, renameNoReplace, unlink };

inline const char* nameOf(FileCall call) {
    constexpr const char* kNames[] = {"open",  "read",   "write",           "fstat", "fsync",
                                      "close", "rename", "renameNoReplace", "unlink"};
    return kNames[static_cast<int>(call)];
}

// Failing the call with this "errno" writes only half of what was asked, successfully.
inline constexpr int kShortWrite = 0;

// What each kind of call meets on a full, failing or busy machine. EINTR must be retried.
inline std::vector<int> faultsFor(FileCall call) {
    switch (call) {
        case FileCall::open:
            return {EMFILE, EACCES, ENOSPC, EIO};
        case FileCall::read:
            return {EIO, EINTR};
        case FileCall::write:
            return {ENOSPC, EIO, EINTR, kShortWrite};
        case FileCall::fstat:
            return {EIO};
        case FileCall::fsync:
            return {EIO, ENOSPC};
        case FileCall::close:
            return {EIO};
        case FileCall::rename:
            return {EIO, ENOSPC, EACCES};
        case FileCall::renameNoReplace:
            return {EIO};
        case FileCall::unlink:
            return {EIO};
    }
    return {};
}

inline std::string describe(FileCall call, int error) {
    return std::string(nameOf(call)) + " " +
           (error == kShortWrite ? "short" : strerrorname_np(error));
}

class FileFaults {
  public:
    FileFaults() {
        instance() = this;
        replaceFileCalls(&kCalls);
    }
    ~FileFaults() {
        replaceFileCalls(nullptr);
        instance() = nullptr;
    }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // The call numbered `at` (from the last restart) fails with `error`; the others pass.
    void arm(std::size_t at, int error) { _fault = Fault{at, error}; }
    void disarm() { _fault.reset(); }
    // Counts and records from zero again.
    void restart() { _calls.clear(); }

    // The calls made since the last restart, in order.
    const std::vector<FileCall>& calls() const { return _calls; }
    // How many armed faults were actually met.
    std::size_t injected() const { return _injected; }

    // Runs before every call with its number, e.g. to kill the process at that point.
    std::function<void(std::size_t at, FileCall call)> beforeCall;

  private:
    struct Fault {
        std::size_t at;
        int error;
    };

    static FileFaults*& instance() {
        static FileFaults* current = nullptr;
        return current;
    }

    // The error the call must fail with, kShortWrite for a short write, or none.
    static std::optional<int> enter(FileCall call) {
        FileFaults* self = instance();
        const std::size_t at = self->_calls.size();
        self->_calls.push_back(call);
        if (self->beforeCall) {
            self->beforeCall(at, call);
        }
        if (self->_fault && self->_fault->at == at) {
            ++self->_injected;
            return self->_fault->error;
        }
        return std::nullopt;
    }

    static const FileCalls& system() { return systemFileCalls(); }

    template <typename F>
    static auto failOr(FileCall call, F&& pass) -> decltype(pass()) {
        if (std::optional<int> error = enter(call); error && *error != kShortWrite) {
            errno = *error;
            return -1;
        }
        return pass();
    }

    static inline const FileCalls kCalls{
        .open =
            [](const char* path, int flags, mode_t mode) {
                return failOr(FileCall::open, [&] { return system().open(path, flags, mode); });
            },
        .read =
            [](int fd, void* buffer, std::size_t size) {
                return failOr(FileCall::read, [&] { return system().read(fd, buffer, size); });
            },
        .write = [](int fd, const void* data, std::size_t size) -> ssize_t {
            std::optional<int> error = enter(FileCall::write);
            if (error && *error != kShortWrite) {
                errno = *error;
                return -1;
            }
            return system().write(fd, data, error ? (size + 1) / 2 : size);
        },
        .fstat =
            [](int fd, struct stat* info) {
                return failOr(FileCall::fstat, [&] { return system().fstat(fd, info); });
            },
        .fsync = [](int fd) { return failOr(FileCall::fsync, [&] { return system().fsync(fd); }); },
        .close =
            [](int fd) {
                // A close that reports an error has still released the descriptor (Linux).
                std::optional<int> error = enter(FileCall::close);
                const int result = system().close(fd);
                if (error && *error != kShortWrite) {
                    errno = *error;
                    return -1;
                }
                return result;
            },
        .rename =
            [](const char* from, const char* to) {
                return failOr(FileCall::rename, [&] { return system().rename(from, to); });
            },
        .renameNoReplace =
            [](const char* from, const char* to) {
                return failOr(FileCall::renameNoReplace,
                              [&] { return system().renameNoReplace(from, to); });
            },
        .unlink =
            [](const char* path) {
                return failOr(FileCall::unlink, [&] { return system().unlink(path); });
            },
    };

    std::vector<FileCall> _calls;
    std::optional<Fault> _fault;
    std::size_t _injected = 0;
};

}  // namespace kibbo::test
