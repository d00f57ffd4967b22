/*
 * On a close with no pet but one in preparation, subscribes to changes; the first change with
 * nothing left to prepare ends the watch, and the library reopens if no pet has arrived.
 */
#include "app/pet_window/close_policy.h"

#include "core/async/unawaited.h"

namespace kibbo {

Future<void> ClosePolicy::libraryClosing() {
    if (_parts.hasPet()) {
        co_return;  // the library window only hides itself
    }
    if (!_parts.state().preparingPetId()) {
        co_await _parts.quit();
        co_return;
    }
    // Closing again during the same preparation keeps the listener already registered.
    if (!_watch.isActive()) {
        _watch = _parts.listen([this] { _onChange(); });
    }
}

void ClosePolicy::_onChange() {
    if (_parts.state().preparingPetId()) {
        return;
    }
    _watch.cancel();
    if (!_parts.hasPet()) {
        unawaited(_parts.openLibrary(), "kibbo.pet_window", "reopening the library failed: ");
    }
}

}  // namespace kibbo
