/*
 * Writes, removes and looks for one desktop entry in the user's autostart folder, which the
 * desktop session reads at login. Enabling builds the whole text from the values setUp stored,
 * with two layers of escaping on the Exec line, and replaces the file by way of a temporary one.
 * The file's presence is the only record of being enabled: nothing is cached, and each call
 * derives the path from the environment again. setUp has to come before enable, which refuses an
 * empty or relative executable path.
 */
#include "platform/xdg_login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kibbo {
namespace {

Future<void> failure(const std::string& text) {
    return failedFuture<void>(std::make_exception_ptr(std::runtime_error(text)));
}

// One Exec argument: quoted, with the characters the Exec rules reserve inside quotes
// escaped by a backslash, and "%" doubled (field codes).
std::string quoteArgument(const std::string& arg) {
    // The argument a$5% becomes "a\$5%%"; an empty one becomes a bare pair of quotes and so still
    // counts as an argument.
    std::string out = "\"";
    for (char c : arg) {
        // Where char is signed, the bytes of UTF-8 text beyond ASCII are negative and would pass
        // for values below 0x20.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            throw std::invalid_argument("control character in an autostart argument");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        if (c == '%') {
            out += '%';
        }
        out += c;
    }
    return out + "\"";
}

// The general escape rule of desktop entry string values, applied after quoting.
std::string escapeValue(const std::string& value) {
    // A reader undoes this layer first and the quoting second: "$" is \$ after quoting and \\$ in
    // the file, and one literal backslash ends up as four.
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// For values that are not command lines: backslashes are doubled, while quotes, "$" and "%" stay
// as they are. A line break has to throw, because it would end the value and begin another line of
// the entry.
std::string plainValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            throw std::invalid_argument("control character in an autostart entry");
        }
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out;
}

// The temporary file lies in the target's own folder because rename cannot cross file systems. A
// failure before the rename leaves the previous entry as it was.
void writeWhole(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("open " + tmp + ": " + std::strerror(errno));
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than offered, so the next one starts after those taken; a
        // call interrupted by a signal is repeated.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, since the cleanup calls may overwrite errno.
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("write " + tmp + ": " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename gives it the final name; otherwise a crash could
    // leave an empty or partial entry there.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("write " + tmp + ": " + std::strerror(e));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("rename " + tmp + " to " + path + ": " + std::strerror(e));
    }
}

}  // namespace

// With XDG_CONFIG_HOME set to "conf" and HOME to "/home/u", the relative value is passed over and
// the result is "/home/u/.config/autostart/kibbo.desktop".
std::string XdgLoginItem::entryPath() {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        config = std::string(home) + "/.config";
    } else {
        return {};
    }
    return config + "/autostart/kibbo.desktop";
}

std::string XdgLoginItem::entryText(const std::string& appName, const std::string& executable,
                                    const std::vector<std::string>& arguments) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a chain of
    // string temporaries here.
    std::string exec = quoteArgument(executable);
    // The executable /opt/k with the argument --quiet gives "/opt/k" "--quiet", each quoted by
    // itself and joined by a space.
    for (const auto& a : arguments) {
        exec.append(" ").append(quoteArgument(a));
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text.append(plainValue(appName));
    text.append("\nExec=");
    text.append(escapeValue(exec));
    text.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text;
}

// Only stores the values: an entry already on disk keeps its old text until enable runs again.
void XdgLoginItem::setUp(std::string appName, std::string executablePath,
                         std::vector<std::string> arguments) {
    _appName = std::move(appName);
    _executable = std::move(executablePath);
    _arguments = std::move(arguments);
}

Future<void> XdgLoginItem::enable() {
    std::string path = entryPath();
    if (path.empty()) {
        return failure("no configuration folder (HOME is not set)");
    }
    // A relative name would depend on the search path of the session that starts it.
    if (_executable.empty() || _executable[0] != '/') {
        return failure("the login item needs the application's absolute path");
    }
    try {
        // Built before any folder or file is touched, so a control character fails the call with
        // the disk unchanged.
        std::string text = entryText(_appName, _executable, _arguments);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeWhole(path, text);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    return readyFuture();
}

Future<void> XdgLoginItem::disable() {
    std::string path = entryPath();
    if (path.empty()) {
        return failure("no configuration folder (HOME is not set)");
    }
    // An entry that is already gone counts as success, so disabling twice is fine.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return failure("remove " + path + ": " + std::strerror(errno));
    }
    return readyFuture();
}

Future<bool> XdgLoginItem::isEnabled() {
    std::string path = entryPath();
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
    // The content is not looked at, and an error reads as "not enabled".
    return readyFuture(!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

}  // namespace kibbo
