/*
 * Opens the HUD window, joins the screen and the bridge, and places the panel beside the pet.
 * Input goes from the HudScreen through the bridge to the pet window; shows, updates and hides
 * come in through the bridge, and the views among them end in the screen.
 */
#include "app/hud_window/hud_window_entry.h"

#include "domain/hud_layout.h"
#include "services/displays.h"
#include "services/hud_channel.h"

#include <utility>

namespace kibbo {

HudWindowComposition::HudWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

Future<void> HudWindowComposition::_readyToShow() {
    co_await _f.window.setFrameless();
    co_await _f.window.setAlwaysOnTop(true);
    co_await _f.window.setHasShadow(false);
    co_await _f.window.setResizable(false);
}

Future<void> HudWindowComposition::run() {
    // 1. The window, hidden: the pet window created it so.
    co_await _f.window.initialise();
    WindowOptions options;
    options.size = kHudPanelSize;
    options.transparentBackground = true;
    options.hiddenTitleBar = true;
    options.skipTaskbar = true;
    options.title = kHudWindowTitle;
    co_await _f.window.waitUntilReadyToShow(options, [this] { return _readyToShow(); });

    // 2. The view holder and the bridge.
    _transport = _f.windows.channel(hud_channel::kName);
    // The lambdas look up _bridge when they are called, so the screen can be built first; none may
    // run before _bridge is set just below.
    _screen = std::make_unique<HudScreen>(HudScreen::Actions{
        .hover = [this](bool inside) { _bridge->hover(inside); },
        .action = [this](std::string key) { _bridge->action(key); },
        .close = [this] { _bridge->close(); },
    });
    _bridge = std::make_unique<HudWindowBridge>(
        *_transport, HudWindowBridge::Callbacks{
                         .onShow = [this](Rect petRect,
                                          HudView view) { return _show(petRect, std::move(view)); },
                         .onUpdate = [this](HudView view) { _screen->setView(std::move(view)); },
                         .onHide = [this] { return _hide(); },
                     });

    // 3. The bridge answers before the screen runs.
    _bridge->start();
    _f.views.mountHudWindow(*_screen);
}

Future<void> HudWindowComposition::_show(Rect petRect, HudView view) {
    _screen->setView(std::move(view));
    if (!_native) {
        _native.emplace(NativeWindow(_f.methodChannels).find(kHudWindowTitle));
    }
    // The object may be gone when the await ends, so alive, a copy in the coroutine's frame, is
    // tested before _placement is read. If this show took 1 and a hide then took 2, it resumes,
    // sees 1 != 2 and stops.
    const std::uint64_t placement = ++_placement;
    const std::weak_ptr<bool> alive = _alive;
    std::optional<Rect> workArea = co_await displayWorkArea(_f.displays, petRect);
    if (alive.expired() || placement != _placement) {
        co_return;
    }
    // When no work area was found, one derived from petRect stands in, so the panel is still
    // shown.
    _native->showAt(hudPosition(petRect, workArea.value_or(hudFallbackWorkArea(petRect))));
}

Future<void> HudWindowComposition::_hide() {
    // Counted before the window hides, so a show still waiting for its work area cannot bring it
    // back.
    ++_placement;
    return _f.window.hide();
}

Future<void> runHudWindow(EngineFacilities& facilities) {
    // The engine's facilities keep the composition, so it stays after this coroutine has ended.
    auto& composition = facilities.objects.keep(std::make_unique<HudWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
