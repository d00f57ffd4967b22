/*
 * Tries to create the secret file, then reads it back in either case, so a new file and an
 * existing one pass the same checks. O_EXCL settles who creates it: of several instances starting
 * together one writes, and the others get EEXIST and go on to read.
 */
#include "upload_secret.h"

#include "util/crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kibbo::server {
namespace {

constexpr std::size_t kMinSecret = 32;

std::string readSecret(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throw std::runtime_error("cannot open the upload secret " + path);
    }
    struct stat st {};
    std::string text;
    // fstat looks at the opened descriptor, not at the path, so the file checked is the file read.
    // 077 masks the group and other bits: 0600 passes, while 0640 leaves 040 and is refused.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0) {
        char buf[256];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) {
            text.append(buf, static_cast<std::size_t>(n));
        }
    } else {
        ::close(fd);
        throw std::runtime_error("the upload secret " + path +
                                 " must be a regular file only its owner can read (0600)");
    }
    ::close(fd);
    // Drops the line break that loadOrCreateUploadSecret writes, so it is neither part of the key
    // nor counted toward kMinSecret.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.size() < kMinSecret) {
        throw std::runtime_error("the upload secret " + path + " is shorter than 32 characters");
    }
    return text;
}

}  // namespace

std::string loadOrCreateUploadSecret(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string secret = newToken() + "\n";
        const bool written =
            ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
        const bool closed = ::close(fd) == 0;
        // A partly written file is removed, or the next start would find it and take it for the
        // secret.
        if (!written || !closed) {
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write the upload secret " + path);
        }
    } else if (errno != EEXIST) {
        throw std::runtime_error("cannot create the upload secret " + path);
    }
    return readSecret(path);
}

}  // namespace kibbo::server
