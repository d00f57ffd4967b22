/*
 * Remembers the id of the library window it created and checks it against the facility's windows
 * before use, so a window that has gone is created anew. Overlapping open() calls share the Future
 * in _inFlight, which settled() empties on success and failure alike.
 */
#include "app/pet_window/library_launcher.h"

#include <algorithm>

namespace kibbo {
namespace {

// Clears the launcher's in-flight open once it completed, whichever way.
Future<void> settled(Future<void> open, std::optional<Future<void>>* slot) {
    try {
        co_await open;
    } catch (...) {
        *slot = std::nullopt;
        throw;
    }
    *slot = std::nullopt;
}

}  // namespace

Future<void> LibraryLauncher::open() {
    if (_inFlight) {
        return *_inFlight;
    }
    Future<void> running = _open();
    // An open that has finished by now is not stored: settled() could clear the slot before the
    // assignment fills it, leaving later calls with that finished open.
    if (running.isReady()) {
        return running;
    }
    _inFlight = settled(running, &_inFlight);
    return *_inFlight;
}

Future<void> LibraryLauncher::_open() {
    bool open = co_await isOpen();
    if (!open) {
        WindowId id = co_await _windows.createWindow("main_window", false);
        _windowId = id;
    }
    co_await _windows.showWindow(*_windowId);
}

Future<bool> LibraryLauncher::isOpen() {
    if (!_windowId) {
        co_return false;
    }
    std::vector<WindowId> ids = co_await _windows.allWindowIds();
    co_return std::find(ids.begin(), ids.end(), *_windowId) != ids.end();
}

Future<void> LibraryLauncher::hideIfOpen() {
    bool open = co_await isOpen();
    if (open) {
        co_await _windows.hideWindow(*_windowId);
    }
}

}  // namespace kibbo
