#pragma once

// The HUD window's end of the "kibbo/hud" channel (services/hud_channel.h).

#include "core/async/future.h"
#include "core/window_channel.h"
#include "domain/hud_view.h"
#include "facilities/geometry.h"

#include <functional>
#include <string>

namespace kibbo {

// Answers the pet window's show, update and hide, and sends the panel's clicks and
// hovering back. Loop thread only; the transport must outlive it.
class HudWindowBridge {
  public:
    struct Callbacks {
        // "hudShow": the pet window's frame and the view. The reply waits for it.
        std::function<Future<void>(Rect petRect, HudView view)> onShow;
        // "hudUpdate": the view to show from now on.
        std::function<void(HudView view)> onUpdate;
        // "hudHide". The reply waits for it.
        std::function<Future<void>()> onHide;
    };

    HudWindowBridge(WindowChannelTransport& transport, Callbacks callbacks);
    HudWindowBridge(const HudWindowBridge&) = delete;
    HudWindowBridge& operator=(const HudWindowBridge&) = delete;

    // Installs the handler. It replies null, also to methods it does not know. A
    // "hudShow" or "hudUpdate" whose arguments cannot be read (bounds that are not four
    // numbers, a view that breaks HudView's strict reading) fails that call with the
    // reason and calls nothing, so the panel keeps its previous view.
    void start();

    // Fire and forget: nothing waits for the pet window's reply; a failure is logged
    // under "kibbo.hud" as the method name + " failed: " + error.
    void action(const std::string& key);
    void hover(bool inside);
    void close();

  private:
    Future<Json> _answer(const std::string& method, const Json& arguments);

    WindowChannelTransport& _transport;
    Callbacks _callbacks;
};

}  // namespace kibbo
