#pragma once

// What closing the library window means for the application: nothing while a pet is on
// the desktop, the end of the application while there is none, and, while the first pet
// is still being prepared, a second chance: the library opens again if that preparation
// fails.

#include "core/async/future.h"
#include "core/subscription.h"
#include "domain/library_state.h"

#include <functional>

namespace kibbo {

class ClosePolicy {
  public:
    struct Parts {
        std::function<const LibraryState&()> state;
        std::function<bool()> hasPet;
        // Registers a listener for the controller's changes.
        std::function<Subscription(std::function<void()>)> listen;
        std::function<Future<void>()> quit;
        std::function<Future<void>()> openLibrary;
    };

    explicit ClosePolicy(Parts parts) : _parts(std::move(parts)) {}

    // The library window announces that it is closing.
    Future<void> libraryClosing();

    bool watching() const { return _watch.isActive(); }

  private:
    void _onChange();

    Parts _parts;
    Subscription _watch;
};

}  // namespace kibbo
