/*
 * Turns each clip operation into a request on the plug-in's channel and its reply into a typed
 * future. The public methods send at once and hand the pending reply to a small coroutine, which
 * checks its type and throws SeethruReplyError into the future when it does not fit. open() builds
 * a controller from the reply, and the texture id found there names the clip in its later
 * requests.
 */
#include "services/seethru_channel.h"

#include "core/json.h"

#include <optional>
#include <utility>

namespace kibbo {

namespace {

// Being noreturn, it lets callers dereference their optional right after the check. Thrown inside
// a coroutine, the error reaches whoever awaits the future.
[[noreturn]] void wrongType(const std::string& method, const std::string& what) {
    throw SeethruReplyError(method + " reply: " + what);
}

std::int64_t intAt(const Json& reply, const char* key) {
    std::optional<std::int64_t> value = readInt(reply, key);
    if (!value) {
        wrongType("open", std::string("\"") + key + "\" is not an integer");
    }
    return *value;
}

// Awaiting the reply, rather than dropping it, passes an error from the plug-in on to the caller;
// only the value is discarded.
Future<void> ignoringValue(Future<Json> reply) {
    co_await reply;
}

// A null reply reads as `whenNull`.
Future<std::int64_t> integerReply(std::string method, Future<Json> reply, std::int64_t whenNull) {
    // The method name and the reply are taken by value because this frame outlives the call that
    // made it. Nothing here refers to the controller, so the reply can still arrive after the
    // controller is gone.
    Json value = co_await reply;
    if (value.is_null()) {
        co_return whenNull;
    }
    std::optional<std::int64_t> n = asInt(value);
    if (!n) {
        wrongType(method, "not an integer");
    }
    co_return *n;
}

Future<bool> boolReply(std::string method, Future<Json> reply, bool whenNull) {
    Json value = co_await reply;
    if (value.is_null()) {
        co_return whenNull;
    }
    std::optional<bool> b = asBool(value);
    if (!b) {
        wrongType(method, "not a bool");
    }
    co_return *b;
}

}  // namespace

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, as
// rethrow_exception requires one that holds an exception. Both code and details have to match:
// "open_failed" with other details gives false.
bool isCorruptCacheFile(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const MethodCallError& e) {
        return e.code() == "open_failed" && e.details() == "corrupt";
    } catch (...) {
        return false;
    }
}

SeethruController::SeethruController(MethodChannelRegistry& channels, std::int64_t textureId,
                                     std::int64_t frameCount)
    : _channel(channels, kSeethruChannel), _textureId(textureId), _frameCount(frameCount) {}

Future<std::shared_ptr<SeethruController>> SeethruController::open(MethodChannelRegistry& channels,
                                                                   std::string path) {
    // The request copies the path first; only then is it moved into _opened, whose frame needs its
    // own copy for the error of a null reply. The registry goes along as a pointer and must
    // outlive the reply.
    Future<Json> reply = channels.invoke(kSeethruChannel, "open", Json{{"path", path}});
    return _opened(&channels, std::move(path), std::move(reply));
}

Future<std::shared_ptr<SeethruController>> SeethruController::_opened(
    MethodChannelRegistry* channels, std::string path, Future<Json> reply) {
    Json value = co_await reply;
    if (value.is_null()) {
        throw MethodCallError("open_failed", path);
    }
    if (!value.is_object()) {
        wrongType("open", "not a map");
    }
    std::int64_t textureId = intAt(value, "textureId");
    // Width and height are only checked for being integers; their values are not kept.
    intAt(value, "width");
    intAt(value, "height");
    std::int64_t frameCount = intAt(value, "frameCount");
    // The constructor is private, so make_shared could not call it.
    co_return std::shared_ptr<SeethruController>(
        new SeethruController(*channels, textureId, frameCount));
}

Future<void> SeethruController::play(bool loop) {
    return ignoringValue(
        _channel.invokeMethod("play", Json{{"textureId", _textureId}, {"loop", loop}}));
}

Future<void> SeethruController::dispose() {
    return ignoringValue(_channel.invokeMethod("dispose", Json{{"textureId", _textureId}}));
}

Future<std::int64_t> SeethruController::currentFrame() {
    return integerReply("currentFrame",
                        _channel.invokeMethod("currentFrame", Json{{"textureId", _textureId}}), 0);
}

Future<bool> SeethruController::opaqueAt(double u, double v) {
    Json arguments{{"textureId", _textureId}, {"u", u}, {"v", v}, {"radius", kHitRadius}};
    return boolReply("opaqueAt", _channel.invokeMethod("opaqueAt", std::move(arguments)), false);
}

// Both paths are strings, so swapped arguments would compile: the destination comes first, the
// source second.
Future<std::int64_t> Seethru::prepare(MethodChannelRegistry& channels, std::string destination,
                                      std::string source) {
    Json arguments{{"source", std::move(source)},
                   {"destination", std::move(destination)},
                   {"targetEdge", kTargetEdge}};
    return integerReply("prepare",
                        channels.invoke(kSeethruChannel, "prepare", std::move(arguments)), 0);
}

}  // namespace kibbo
