#pragma once

#include "app/hud_window/hud_screen.h"
#include "app/hud_window/hud_window_bridge.h"
#include "core/async/future.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "services/native_window.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kibbo {

inline constexpr const char* kHudWindowTitle = "kibbo hud";

// The HUD window's objects: its end of "kibbo/hud", the screen the panel draws and the
// placement beside the pet. Lives as long as the HUD window's engine.
class HudWindowComposition {
  public:
    explicit HudWindowComposition(EngineFacilities& facilities);
    HudWindowComposition(const HudWindowComposition&) = delete;
    HudWindowComposition& operator=(const HudWindowComposition&) = delete;

    // Opens the window hidden, starts the bridge and mounts the panel.
    Future<void> run();

    HudScreen& screen() { return *_screen; }

  private:
    Future<void> _readyToShow();
    // Takes the view, then shows the window at hudPosition beside `petRect` on its
    // display's work area through the native host's "showAt".
    Future<void> _show(Rect petRect, HudView view);
    Future<void> _hide();

    EngineFacilities& _f;
    std::unique_ptr<WindowChannelTransport> _transport;
    std::unique_ptr<HudScreen> _screen;
    std::unique_ptr<HudWindowBridge> _bridge;
    std::optional<MacWindow> _native;  // found by title on the first show
    // Every show and hide takes the next number; a show whose work area arrives after a
    // newer show or a hide places nothing.
    std::uint64_t _placement = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The HUD window's engine: a 440 × 250 transparent, frameless, always-on-top window
// titled "kibbo hud", off the task bar, that stays hidden until the pet window sends
// "hudShow" over "kibbo/hud".
Future<void> runHudWindow(EngineFacilities& facilities);

}  // namespace kibbo
