/*
 * Writes each code as one line to a log file. The file is opened anew for every call, so a log
 * that was moved away is created again, and concurrent calls share nothing but the constant path.
 */
#include "sms/sms_sender.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kibbo::server {

FileSmsSender::FileSmsSender(std::string path) : _path(std::move(path)) {
    std::filesystem::path parent = std::filesystem::path(_path).parent_path();
    // A bare name such as "sms.log" has an empty parent, and there is no folder to create.
    if (!parent.empty()) {
        std::filesystem::create_directories(parent);
    }
}

void FileSmsSender::sendCode(const std::string& phone, const std::string& code) {
    const std::string line = "sms " + phone + " " + code + "\n";
    // One write on an O_APPEND descriptor: lines of concurrent senders (threads or
    // servers sharing the file) never interleave.
    int fd = ::open(_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Mode 0600 applies when open creates the file; one that exists keeps its own mode.
    if (fd < 0) {
        throw std::runtime_error("cannot open the text-message log: " +
                                 std::string(std::strerror(errno)));
    }
    ssize_t written = ::write(fd, line.data(), line.size());
    // Saved at once, because close() may overwrite errno.
    int error = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("cannot write the text-message log: " +
                                 std::string(std::strerror(error)));
    }
}

}  // namespace kibbo::server
