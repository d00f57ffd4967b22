/*
 * Carries calls both ways between the pet window and the HUD window. show, update and hide pack
 * their arguments as JSON, invoke the transport and leave the reply to sendLogged, which limits
 * the wait and absorbs a failure. Calls from the HUD arrive in _answer, which picks a callback by
 * method name; they get there only once start() has installed the handler.
 */
#include "services/hud_bridge.h"

#include "core/async/timeout.h"
#include "core/error_text.h"
#include "core/log.h"
#include "services/hud_channel.h"

#include <exception>
#include <utility>

namespace kibbo {
namespace {

// Sends one call and waits for its reply within `limit`; only logs a failure. Takes
// everything it needs by value: it may finish after the bridge is gone.
Future<void> sendLogged(Future<Json> reply, std::string method, Duration limit) {
    try {
        // The reply's value is dropped; what counts is that it came. A failed reply and an expired
        // limit both throw here and end in the same log line.
        co_await timeout(std::move(reply), limit);
    } catch (...) {
        logLine(hud_channel::kLog, method + " failed: " + errorText(std::current_exception()));
    }
}

Json boundsOf(Rect r) {
    return Json::array({r.x, r.y, r.width, r.height});
}

}  // namespace

PetHudBridge::PetHudBridge(WindowChannelTransport& transport, Callbacks callbacks,
                           std::chrono::milliseconds callLimit)
    : _transport(transport), _callbacks(std::move(callbacks)), _callLimit(callLimit) {}

void PetHudBridge::start() {
    _transport.setHandler(
        [this](std::string method, Json arguments) { return _answer(method, arguments); });
}

Future<Json> PetHudBridge::_answer(const std::string& method, const Json& arguments) {
    if (method == hud_channel::kAction) {
        // Needs both a readable key and a set callback; otherwise nothing runs and the call falls
        // through to the same null reply.
        if (auto key = readString(arguments, hud_channel::kKey); key && _callbacks.onAction) {
            _callbacks.onAction(*key);
        }
    } else if (method == hud_channel::kHover) {
        if (auto inside = readBool(arguments, hud_channel::kInside); inside && _callbacks.onHover) {
            _callbacks.onHover(*inside);
        }
    } else if (method == hud_channel::kClose) {
        if (_callbacks.onClose) {
            _callbacks.onClose();
        }
    }
    // The callbacks above run before this reply is made, so a slow callback delays the answer to
    // the HUD window.
    return readyFuture(Json(nullptr));
}

Future<void> PetHudBridge::show(Rect petRect, const HudView& view) {
    // The view is turned into JSON before show returns, so the caller's object need not live until
    // the reply.
    Json arguments = {{hud_channel::kBounds, boundsOf(petRect)},
                      {hud_channel::kView, view.toJson()}};
    return sendLogged(_transport.invoke(hud_channel::kShow, std::move(arguments)),
                      hud_channel::kShow, _callLimit);
}

Future<void> PetHudBridge::update(const HudView& view) {
    Json arguments = {{hud_channel::kView, view.toJson()}};
    return sendLogged(_transport.invoke(hud_channel::kUpdate, std::move(arguments)),
                      hud_channel::kUpdate, _callLimit);
}

Future<void> PetHudBridge::hide() {
    return sendLogged(_transport.invoke(hud_channel::kHide), hud_channel::kHide, _callLimit);
}

}  // namespace kibbo
