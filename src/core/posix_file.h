#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace kibbo {

// Small POSIX helpers shared by the core's file code (not a public API of the core).

// Owns a POSIX file descriptor and closes it when destroyed. Negative means none.
// Use close() where the close's own result matters (after writing).
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : _fd(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : _fd(std::exchange(o._fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            _fd = std::exchange(o._fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }

    // Closes now; returns ::close's result (0, or -1 with errno set). The descriptor is
    // released either way (Linux frees it even when close reports an error).
    int close() { return _fd < 0 ? 0 : ::close(std::exchange(_fd, -1)); }

  private:
    void reset() {
        if (_fd >= 0) {
            ::close(std::exchange(_fd, -1));
        }
    }
    int _fd = -1;
};

// The text of the current errno, read before anything else can change it, as
// "<op> <path>: <reason>" or "<op> <path> to <to>: <reason>".
struct ErrnoText {
    int error;
    std::string what;
};
inline ErrnoText errnoText(std::string_view op, const std::string& path,
                           const std::string* to = nullptr) {
    const int error = errno;
    std::string what(op);
    what.append(" ").append(path);
    if (to != nullptr) {
        what.append(" to ").append(*to);
    }
    return {error, std::move(what)};
}

// errnoText as a std::system_error: code() is the errno, what() is
// "<op> <path>[ to <to>]: <reason>".
[[noreturn]] inline void throwErrno(std::string_view op, const std::string& path,
                                    const std::string* to = nullptr) {
    ErrnoText e = errnoText(op, path, to);
    throw std::system_error(e.error, std::generic_category(), e.what);
}

// errnoText as one line of text: "<op> <path>[ to <to>]: <reason>".
inline std::string errnoMessage(std::string_view op, const std::string& path,
                                const std::string* to = nullptr) {
    ErrnoText e = errnoText(op, path, to);
    return e.what + ": " + std::generic_category().message(e.error);
}

}  // namespace kibbo
