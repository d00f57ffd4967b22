#pragma once

// The pet window's ties to the desktop: the tray icon with its menu, the global hot
// key ⌃⌥H and the window's own close request. Qt-free: the view starts it and it
// reaches the desktop only through the tray, hot-key and window facilities.

#include "core/async/future.h"
#include "core/subscription.h"
#include "facilities/hot_keys.h"
#include "facilities/tray.h"
#include "facilities/window.h"

#include <functional>
#include <string>
#include <vector>

namespace kibbo {

inline constexpr const char* kHotKeyText = "⌃⌥H";

// The tray menu for the pet's hidden state and the login-item check mark.
std::vector<TrayMenuItem> trayMenu(bool petHidden, bool autostartOn);

class DesktopControls {
  public:
    struct Hooks {
        std::function<void()> openLibrary;          // LibraryLauncher.open
        std::function<bool()> isHidden;             // the user hid the pet
        std::function<void(bool)> setHidden;        // hide or show the pet
        std::function<void(bool)> chooseAutostart;  // Autostart.choose
        std::function<void()> quit;                 // AppExit.quit
    };

    DesktopControls(Tray& tray, HotKeys& hotKeys, WindowFacility& window, std::string trayIconPath,
                    std::string hotKeyIdentifier, bool autostartOn, Hooks hooks);

    // Listens to the tray and the window, sets up the tray, then registers the hot key.
    // A failed tray set-up is logged ("tray set-up failed: ", kibbo.pet_window), a
    // refused hot key too ("hotkey ⌃⌥H not registered: "); neither fails start().
    Future<void> start();
    // Icon, tooltip "Tovali" and menu, awaited in that order; a failure is logged.
    Future<void> setUpTray();
    // The same, not awaited: after a change of what the menu shows.
    void refreshTray();
    // Stops listening (the hot key is unregistered by the quit sequence).
    void stop();

    bool autostartOn() const { return _autostartOn; }

  private:
    void _onTray(const TrayEvent& event);
    void _onMenuItem(const std::string& key);
    Future<void> _setUpTrayInOrder();

    Tray& _tray;
    HotKeys& _hotKeys;
    WindowFacility& _window;
    std::string _trayIconPath;
    std::string _hotKeyIdentifier;
    bool _autostartOn;
    Hooks _hooks;
    Subscription _traySubscription;
    Subscription _windowSubscription;
};

}  // namespace kibbo
