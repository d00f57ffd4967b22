#pragma once

// Opens, finds and hides the library window through the multi-window facility.

#include "core/async/future.h"
#include "facilities/multi_window.h"

#include <optional>

namespace kibbo {

class LibraryLauncher {
  public:
    explicit LibraryLauncher(MultiWindow& windows) : _windows(windows) {}

    // Single flight: calls made while an open runs share it. Creates the library
    // window ("main_window", not hidden) when none is open, then shows it.
    Future<void> open();
    // Whether the remembered library window is still among the facility's windows.
    Future<bool> isOpen();
    Future<void> hideIfOpen();

    const std::optional<WindowId>& windowId() const { return _windowId; }

  private:
    Future<void> _open();

    MultiWindow& _windows;
    std::optional<WindowId> _windowId;
    std::optional<Future<void>> _inFlight;
};

}  // namespace kibbo
