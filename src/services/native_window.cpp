/*
 * Sends window operations over a method channel, adding the window title to the arguments of every
 * call. The handle is a thin shell round a shared State. One-way calls go through send, which
 * hangs an error callback on the reply, while the cursor query awaits its reply in a coroutine.
 * Both hold the State by shared pointer, so a reply may arrive after the handle is gone, and both
 * report errors through the same log-once flag.
 */
#include "services/native_window.h"

#include "core/log.h"

#include <exception>
#include <stdexcept>

namespace kibbo {

// Copies of a handle point to one State, so they also share the log-once flag.
struct NativeWindowHandle::State {
    MethodChannel channel;
    std::string title;
    bool failureLogged = false;

    void failed(const std::string& method, const std::exception_ptr& error) {
        if (failureLogged) {
            return;
        }
        failureLogged = true;
        std::string text;
        try {
            // Rethrowing is the way to get at the message inside an exception_ptr.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
            text = "unknown error";
        }
        logLine("kibbo.native_window", method + " \"" + title + "\" failed: " + text);
    }

    Json arguments(Json more) const {
        Json args = Json::object();
        args["title"] = title;
        // The extra keys are written after the title, so an extra key named "title" would replace
        // it.
        for (auto& [key, value] : more.items()) {
            args[key] = value;
        }
        return args;
    }

    // `self` is this same object as an owning pointer; the callback captures it to keep the State
    // alive until the reply comes.
    void send(const std::shared_ptr<State>& self, const std::string& method, Json more) {
        auto reply = channel.invokeMethod(method, arguments(std::move(more)));
        reply.whenComplete([self, method](Future<Json> done) {
            if (done.hasError()) {
                self->failed(method, done.error());
            }
        });
    }
};

namespace {

// Throws instead of giving a default, so that askCursor turns a bad reply into a log line and no
// value. Integers count as numbers too.
double numberAt(const Json& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_number()) {
        throw std::runtime_error(std::string("reply has no number \"") + key + "\"");
    }
    return it->get<double>();
}

// Takes the pointer by value: the coroutine's frame then owns a share of the State while it is
// suspended.
Future<std::optional<CursorInWindow>> askCursor(std::shared_ptr<NativeWindowHandle::State> state) {
    try {
        Json reply =
            co_await state->channel.invokeMethod("cursor", state->arguments(Json::object()));
        // Null is a proper answer, not a failure, so it does not use up the one log line.
        if (reply.is_null()) {
            co_return std::nullopt;
        }
        if (!reply.is_object()) {
            throw std::runtime_error("reply is not a map");
        }
        co_return CursorInWindow{numberAt(reply, "x"), numberAt(reply, "y"),
                                 numberAt(reply, "width"), numberAt(reply, "height")};
    } catch (...) {
        state->failed("cursor", std::current_exception());
    }
    co_return std::nullopt;
}

}  // namespace

NativeWindowHandle::NativeWindowHandle(MethodChannelRegistry& channels, std::string title)
    : _state(std::make_shared<State>(
          State{MethodChannel(channels, kNativeWindowChannel), std::move(title)})) {}

const std::string& NativeWindowHandle::title() const {
    return _state->title;
}

void NativeWindowHandle::setIgnoresMouse(bool ignore) {
    _state->send(_state, "setIgnoresMouse", Json{{"ignore", ignore}});
}

void NativeWindowHandle::moveTo(Point p) {
    _state->send(_state, "moveTo", Json{{"x", p.x}, {"y", p.y}});
}

void NativeWindowHandle::setRect(Rect r) {
    _state->send(_state, "setRect",
                 Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
}

void NativeWindowHandle::showAt(Point p) {
    _state->send(_state, "showAt", Json{{"x", p.x}, {"y", p.y}});
}

Future<std::optional<CursorInWindow>> NativeWindowHandle::cursor() {
    return askCursor(_state);
}

}  // namespace kibbo
