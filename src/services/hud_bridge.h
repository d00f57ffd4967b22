#pragma once

// The pet window's end of the "kibbo/hud" channel (services/hud_channel.h).

#include "core/async/future.h"
#include "core/window_channel.h"
#include "domain/hud_view.h"
#include "facilities/geometry.h"

#include <chrono>
#include <functional>
#include <string>

namespace kibbo {

// Sends the panel's show, update and hide to the HUD window and hands the HUD's
// clicks and hovering to its callbacks. Loop thread only; lives as long as the pet
// window's engine (the transport must outlive it).
class PetHudBridge {
  public:
    struct Callbacks {
        std::function<void(std::string key)> onAction;  // "hudAction": a button was pressed
        std::function<void()> onClose;                  // "hudClose": the close button
        std::function<void(bool inside)> onHover;       // "hudHover": pointer entered / left
    };

    static constexpr std::chrono::milliseconds kCallLimit{500};

    PetHudBridge(WindowChannelTransport& transport, Callbacks callbacks,
                 std::chrono::milliseconds callLimit = kCallLimit);
    PetHudBridge(const PetHudBridge&) = delete;
    PetHudBridge& operator=(const PetHudBridge&) = delete;

    // Installs the handler for the HUD window's calls. It replies null to every call,
    // unknown methods and malformed arguments included, and calls a callback only for
    // a well-formed known call.
    void start();

    // Each waits at most the call limit for the HUD window's reply. A failure or a
    // timeout is logged under "kibbo.hud" as the method name + " failed: " + error
    // (e.g. "hudShow failed: timed out after 500 ms"); the returned Future never fails.
    // `petRect` is the pet window's frame on the desktop.
    Future<void> show(Rect petRect, const HudView& view);
    Future<void> update(const HudView& view);
    Future<void> hide();

  private:
    Future<Json> _answer(const std::string& method, const Json& arguments);

    WindowChannelTransport& _transport;
    Callbacks _callbacks;
    std::chrono::milliseconds _callLimit;
};

}  // namespace kibbo
