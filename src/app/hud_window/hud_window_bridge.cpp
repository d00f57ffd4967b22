/*
 * Translates between channel messages and typed calls. Incoming calls reach _answer once start()
 * has installed it; it turns the JSON into a Rect and a HudView and hands them to the callbacks.
 * Outgoing calls are invoked on the transport, and their replies are only watched for failures.
 */
#include "app/hud_window/hud_window_bridge.h"

#include "core/error_text.h"
#include "core/log.h"
#include "services/hud_channel.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace kibbo {
namespace {

// Null once `done` completed; its failure otherwise.
Future<Json> nullAfter(Future<void> done) {
    // A failure of done is rethrown here and so becomes the failure of the reply.
    co_await done;
    co_return Json(nullptr);
}

HudView viewIn(const Json& arguments) {
    const Json* json = member(arguments, hud_channel::kView);
    std::string error = "view is missing";
    // error keeps its first text when the member is absent; otherwise fromJson is given it to fill
    // with its own reason.
    std::optional<HudView> view = json ? HudView::fromJson(*json, &error) : std::nullopt;
    if (!view) {
        throw std::invalid_argument(error);
    }
    return std::move(*view);
}

// [left, top, width, height]: any four JSON numbers.
Rect boundsIn(const Json& arguments) {
    const Json* bounds = readArray(arguments, hud_channel::kBounds);
    double v[4] = {};
    bool ok = bounds != nullptr && bounds->size() == 4;
    // Stops at the first element that is not a number: [0, 0, "x", 9] ends at i = 2 with ok false.
    for (std::size_t i = 0; ok && i < 4; ++i) {
        std::optional<double> n = asReal((*bounds)[i]);
        ok = n.has_value();
        v[i] = n.value_or(0);
    }
    if (!ok) {
        throw std::invalid_argument("\"bounds\" is not four numbers");
    }
    return {v[0], v[1], v[2], v[3]};
}

void logFailure(Future<Json> reply, std::string method) {
    reply.whenComplete([method = std::move(method)](Future<Json> done) {
        if (done.hasError()) {
            logLine(hud_channel::kLog, method + " failed: " + errorText(done.error()));
        }
    });
}

}  // namespace

HudWindowBridge::HudWindowBridge(WindowChannelTransport& transport, Callbacks callbacks)
    : _transport(transport), _callbacks(std::move(callbacks)) {}

void HudWindowBridge::start() {
    _transport.setHandler(
        [this](std::string method, Json arguments) { return _answer(method, arguments); });
}

// Not a coroutine: the arguments are read before it returns, so a pending reply needs no reference
// to them, and a reading error is thrown straight to the caller.
Future<Json> HudWindowBridge::_answer(const std::string& method, const Json& arguments) {
    // Read everything before acting, so a bad call changes nothing.
    if (method == hud_channel::kShow) {
        Rect bounds = boundsIn(arguments);
        HudView view = viewIn(arguments);
        return nullAfter(_callbacks.onShow(bounds, std::move(view)));
    }
    if (method == hud_channel::kUpdate) {
        // onUpdate gives nothing to wait for, so the reply is ready at once, as it is for an
        // unknown method.
        _callbacks.onUpdate(viewIn(arguments));
    } else if (method == hud_channel::kHide) {
        return nullAfter(_callbacks.onHide());
    }
    return readyFuture(Json(nullptr));
}

void HudWindowBridge::action(const std::string& key) {
    logFailure(_transport.invoke(hud_channel::kAction, Json{{hud_channel::kKey, key}}),
               hud_channel::kAction);
}

void HudWindowBridge::hover(bool inside) {
    logFailure(_transport.invoke(hud_channel::kHover, Json{{hud_channel::kInside, inside}}),
               hud_channel::kHover);
}

void HudWindowBridge::close() {
    logFailure(_transport.invoke(hud_channel::kClose), hud_channel::kClose);
}

}  // namespace kibbo
