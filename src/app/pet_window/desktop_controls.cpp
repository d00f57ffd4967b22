/*
 * Connects the tray icon, its menu, the global hot key and the window's close event to the hooks
 * that carry out the work. start listens first, then sets up the tray and registers the hot key;
 * menu clicks come back through _onTray to _onMenuItem. The menu is built from the hidden state
 * and _autostartOn at that moment, so a change appears once the tray is set up again.
 */
#include "app/pet_window/desktop_controls.h"

#include "core/async/unawaited.h"

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.pet_window";
constexpr const char* kTrayFailed = "tray set-up failed: ";

// The steps run one after another, and a failing one skips the rest. Icon and menu are taken by
// value so that they live on across the waits.
Future<void> setUpTrayInOrder(Tray& tray, std::string icon, std::vector<TrayMenuItem> menu) {
    co_await tray.setIcon(std::move(icon));
    co_await tray.setToolTip("Tovali");
    co_await tray.setContextMenu(std::move(menu));
}

}  // namespace

std::vector<TrayMenuItem> trayMenu(bool petHidden, bool autostartOn) {
    using Kind = TrayMenuItem::Kind;
    // The keys are the ones _onMenuItem compares with, so an entry added or renamed here needs the
    // same change there.
    return {
        {"open", "打开宠物库", Kind::normal, false},
        {"toggle", std::string(petHidden ? "显示宠物" : "隐藏宠物") + "  " + kHotKeyText,
         Kind::normal, false},
        {"autostart", "开机启动", Kind::checkBox, autostartOn},
        {"", "", Kind::separator, false},
        {"quit", "退出", Kind::normal, false},
    };
}

DesktopControls::DesktopControls(Tray& tray, HotKeys& hotKeys, WindowFacility& window,
                                 std::string trayIconPath, std::string hotKeyIdentifier,
                                 bool autostartOn, Hooks hooks)
    : _tray(tray),
      _hotKeys(hotKeys),
      _window(window),
      _trayIconPath(std::move(trayIconPath)),
      _hotKeyIdentifier(std::move(hotKeyIdentifier)),
      _autostartOn(autostartOn),
      _hooks(std::move(hooks)) {}

Future<void> DesktopControls::start() {
    // Listening starts before the icon is set, so an early click is not missed.
    _traySubscription = _tray.listen([this](const TrayEvent& e) { _onTray(e); });
    _windowSubscription = _window.listen([this](WindowEvent e) {
        if (e == WindowEvent::close) {
            _hooks.quit();
        }
    });
    co_await setUpTray();
    HotKey key{"H", true, true, false, false, _hotKeyIdentifier};
    // The hidden state is read at each key press, not at registration, so the key toggles
    // correctly after the menu has changed it.
    co_await loggingFailure(
        _hotKeys.registerHotKey(std::move(key), [this] { _hooks.setHidden(!_hooks.isHidden()); }),
        kLog, std::string("hotkey ") + kHotKeyText + " not registered: ");
}

Future<void> DesktopControls::setUpTray() {
    return loggingFailure(_setUpTrayInOrder(), kLog, kTrayFailed);
}

void DesktopControls::refreshTray() {
    unawaited(_setUpTrayInOrder(), kLog, kTrayFailed);
}

Future<void> DesktopControls::_setUpTrayInOrder() {
    return setUpTrayInOrder(_tray, _trayIconPath, trayMenu(_hooks.isHidden(), _autostartOn));
}

void DesktopControls::stop() {
    _traySubscription.cancel();
    _windowSubscription.cancel();
}

void DesktopControls::_onTray(const TrayEvent& event) {
    switch (event.kind) {
        case TrayEvent::Kind::iconLeftDown:
            _hooks.openLibrary();
            return;
        case TrayEvent::Kind::iconRightDown:
            unawaited(_tray.popUpContextMenu(), kLog, "tray menu failed: ");
            return;
        case TrayEvent::Kind::menuItemClick:
            _onMenuItem(event.key);
            return;
    }
}

void DesktopControls::_onMenuItem(const std::string& key) {
    if (key == "open") {
        _hooks.openLibrary();
    } else if (key == "toggle") {
        _hooks.setHidden(!_hooks.isHidden());
    } else if (key == "autostart") {
        // The new state is kept here, handed to the hook if there is one, and shown by rebuilding
        // the menu: from off, a click stores true, passes true and draws the box checked.
        _autostartOn = !_autostartOn;
        if (_hooks.chooseAutostart) {
            _hooks.chooseAutostart(_autostartOn);
        }
        refreshTray();
    } else if (key == "quit") {
        _hooks.quit();
    }
}

}  // namespace kibbo
