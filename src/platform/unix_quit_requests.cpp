/*
 * Brings termination signals onto the loop thread: the handler writes a byte to one end of a
 * socket pair, and a notifier on the other end wakes the loop, which calls the listeners or,
 * without any, the fallback. The descriptors are file-wide because a signal handler receives no
 * object, so one instance at a time may own them.
 */
#include "platform/unix_quit_requests.h"

#include "core/log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace kibbo {
namespace {

int gSignalFds[2] = {-1, -1};  // written by the handler, read on the loop thread

// write() is async-signal-safe, and errno is restored for the interrupted code. A full buffer may
// drop the byte, but the unread ones already wake the reader.
void onSignal(int) {
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &byte, 1);
    errno = saved;
}

}  // namespace

UnixQuitRequests::UnixQuitRequests(std::function<void()> fallback)
    : _fallback(std::move(fallback)) {
    // On failure no handler is installed, so the signals keep their earlier action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0) {
        logLine("kibbo.windows", "quit signals unavailable: socketpair failed");
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(gSignalFds[1], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { _onSignal(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
    }
}

// The default actions return before the descriptors close, so no handler writes to a closed one.
UnixQuitRequests::~UnixQuitRequests() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
    }
    _notifier.reset();
    for (int& fd : gSignalFds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void UnixQuitRequests::_onSignal() {
    char buffer[16];
    // Draining merges a burst: three waiting bytes make one request.
    while (::read(gSignalFds[1], buffer, sizeof buffer) > 0) {
    }
    if (!_listeners.empty()) {
        _listeners.notify();
    } else if (_fallback) {
        _fallback();
    }
}

Subscription UnixQuitRequests::listen(std::function<void()> listener) {
    return _listeners.add(std::move(listener));
}

}  // namespace kibbo
