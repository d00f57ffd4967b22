#include "app/hud_window/hud_window_entry.h"

namespace kibbo {
namespace {

Future<void> readyToShow(WindowFacility& window) {
    co_await window.setFrameless();
    co_await window.setAlwaysOnTop(true);
    co_await window.setHasShadow(false);
    co_await window.setResizable(false);
}

}  // namespace

Future<void> runHudWindow(EngineFacilities& f) {
    // 1. The window, hidden.
    co_await f.window.initialise();
    WindowOptions options;
    options.size = Size{440, 250};
    options.transparentBackground = true;
    options.hiddenTitleBar = true;
    options.skipTaskbar = true;
    options.title = kHudWindowTitle;
    co_await f.window.waitUntilReadyToShow(options,
                                           [&window = f.window] { return readyToShow(window); });

    // 2. The view holder and HudWindowBridge (show beside the pet through the native
    // host, update, hide) join here; 3. the bridge starts before the screen runs.
    f.views.mountHudWindow();
}

}  // namespace kibbo
