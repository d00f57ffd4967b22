/*
 * Serves window operations that arrive over a method channel. The constructor installs a handler
 * that hands each call to answer() and wraps the reply in a future that is already complete.
 * answer() checks the method name, then the title, then the window, then the method's own
 * arguments, so the first failing check decides the reply. The window is changed only after every
 * argument the call needs has passed.
 */
#include "platform/native_window_host.h"

#include "services/native_window.h"

#include <cmath>
#include <optional>

namespace kibbo {
namespace {

// Gives nothing for a missing key, a non-number, a NaN or infinity, or a magnitude above 1e6. That
// bound also keeps the later rounding and cast to int in range.
std::optional<double> number(const Json& args, const char* key) {
    if (!args.is_object()) {
        return std::nullopt;
    }
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) {
        return std::nullopt;
    }
    double v = it->get<double>();
    // Window positions far outside any desktop are refused rather than wrapped.
    if (!std::isfinite(v) || std::fabs(v) > 1e6) {
        return std::nullopt;
    }
    return v;
}

MethodReply badArgs(const std::string& method, const std::string& what) {
    return MethodReply::error("bad_args", method + " needs " + what);
}

}  // namespace

NativeWindowHost::NativeWindowHost(MethodChannelRegistry& channels, Finder find)
    : _find(std::move(find)), _channel(channels, kNativeWindowChannel) {
    // The handler uses _find, which is declared before _channel and so outlives it on destruction.
    _channel.setMethodCallHandler([this](MethodCall call) { return readyFuture(answer(call)); });
}

MethodReply NativeWindowHost::answer(const MethodCall& call) {
    const std::string& m = call.method;
    // Unknown names stop here, so the last else below can only mean "setRect".
    if (m != "setIgnoresMouse" && m != "moveTo" && m != "setRect" && m != "showAt" &&
        m != "cursor") {
        return MethodReply::notImplemented();
    }
    const Json& args = call.arguments;
    if (!args.is_object() || !args.contains("title") || !args["title"].is_string()) {
        return badArgs(m, "a string \"title\"");
    }
    std::string title = args["title"].get<std::string>();
    // Looked up afresh for each call; no window pointer is kept between calls.
    QtWindow* window = _find(title);
    if (window == nullptr || window->widget() == nullptr) {
        return MethodReply::error("not_found", "no window titled \"" + title + "\"");
    }

    if (m == "setIgnoresMouse") {
        if (!args.contains("ignore") || !args["ignore"].is_boolean()) {
            return badArgs(m, "a boolean \"ignore\"");
        }
        if (!window->setIgnoresMouse(args["ignore"].get<bool>())) {
            return MethodReply::error("unsupported", "passing the mouse through needs X11");
        }
        return MethodReply::success();
    }
    // Answered before "x" and "y" are read, because this call carries no position.
    if (m == "cursor") {
        QRect frame = window->currentFrame();
        QPoint at = window->cursorInWindow();
        return MethodReply::success(Json{{"x", double(at.x())},
                                         {"y", double(at.y())},
                                         {"width", double(frame.width())},
                                         {"height", double(frame.height())}});
    }
    auto x = number(args, "x");
    auto y = number(args, "y");
    if (!x || !y) {
        return badArgs(m, "numbers \"x\" and \"y\"");
    }
    // lround goes to the nearest integer, halves away from zero: 10.5 becomes 11 and -10.5 becomes
    // -11.
    QPoint topLeft(static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y)));
    if (m == "moveTo") {
        window->moveTo(topLeft);
    } else if (m == "showAt") {
        window->showAt(topLeft);
    } else {  // setRect
        auto w = number(args, "width");
        auto h = number(args, "height");
        // Tested before rounding: 0.6 is refused although it would round to 1, and 1.4 passes as
        // 1, so no side becomes 0.
        if (!w || !h || *w < 1 || *h < 1) {
            return badArgs(m, "positive numbers \"width\" and \"height\"");
        }
        window->setFrame(QRect(
            topLeft, QSize(static_cast<int>(std::lround(*w)), static_cast<int>(std::lround(*h)))));
    }
    return MethodReply::success();
}

}  // namespace kibbo
