/*
 * Carries a method call from a caller to the handler registered for a channel and brings one
 * answer back as a future. The arguments are encoded at the call, posted to the loop the handler
 * was registered on and decoded there, so the handler works on its own copy. The promise waits in
 * the endpoint under an id until the answer or the end of the registration takes it. Failures on
 * the way reach the caller through the future.
 */
#include "core/method_channel.h"

#include "core/channel_codec.h"
#include "core/channel_endpoint.h"

#include <optional>
#include <vector>

namespace kibbo {

namespace detail {

void settleWithValue(const Promise<Json>& reply, const Json& value) {
    try {
        reply.complete(copyChannelValue(value));
    } catch (const ChannelValueError& e) {
        reply.fail(ChannelValueError(std::string("reply refused: ") + e.what()));
    }
}

}  // namespace detail

using Endpoint = detail::ChannelEndpoint<MethodHandler>;

struct MethodChannelRegistry::Table {
    std::map<std::string, std::shared_ptr<Endpoint>> handlers;
};

namespace {

void settle(const std::shared_ptr<Endpoint>& ep, std::uint64_t id, const std::string& method,
            const Future<MethodReply>& answer) {
    // Once taken, the promise is held only here, so each path below must settle it or the caller
    // waits forever.
    auto reply = ep->take(id);
    if (!reply) {
        return;  // the registration ended and already failed this call
    }
    if (answer.hasError()) {
        reply->fail(MethodCallError("error", detail::errorText(answer.error())));
        return;
    }
    MethodReply r = answer.value();
    switch (r.kind()) {
        case MethodReply::Kind::value:
            detail::settleWithValue(*reply, r.value());
            return;
        case MethodReply::Kind::error: {
            Json details;
            try {
                // Copied before the error is built, so details the channel cannot carry turn into
                // a refusal instead of escaping from this callback.
                details = copyChannelValue(r.details());
            } catch (const ChannelValueError& e) {
                reply->fail(ChannelValueError(std::string("reply refused: ") + e.what()));
                return;
            }
            reply->fail(MethodCallError(r.code(), r.message(), std::move(details)));
            return;
        }
        case MethodReply::Kind::notImplemented:
            reply->fail(
                MethodNotImplemented(method + " is not implemented on channel " + ep->name));
            return;
    }
}

void deliver(const std::shared_ptr<Endpoint>& ep, std::uint64_t id, const std::string& method,
             const std::vector<std::uint8_t>& encoded) {
    if (ep->closed) {
        return;
    }
    Future<MethodReply> answer;
    try {
        answer = ep->handler(MethodCall{method, decodeChannelValue(encoded)});
    } catch (...) {
        // A decoding error or a throw from the handler becomes a failed future and reaches settle
        // like a late failure.
        answer = failedFuture<MethodReply>(std::current_exception());
    }
    answer.whenComplete(
        [ep, id, method](Future<MethodReply> done) { settle(ep, id, method, done); });
}

}  // namespace

MethodReply MethodReply::success(Json value) {
    MethodReply r;
    r._kind = Kind::value;
    r._value = std::move(value);
    return r;
}

MethodReply MethodReply::error(std::string code, std::string message, Json details) {
    MethodReply r;
    r._kind = Kind::error;
    r._code = std::move(code);
    r._message = std::move(message);
    r._details = std::move(details);
    return r;
}

MethodReply MethodReply::notImplemented() {
    MethodReply r;
    r._kind = Kind::notImplemented;
    return r;
}

// The base is built before the members take the strings, so both are still intact here. "denied"
// with "no access" reads "denied: no access"; an empty message leaves just "denied".
MethodCallError::MethodCallError(std::string code, std::string message, Json details)
    : std::runtime_error(message.empty() ? code : code + ": " + message),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

MethodChannelRegistry::MethodChannelRegistry() : _table(std::make_shared<Table>()) {}

MethodChannelRegistry::~MethodChannelRegistry() {
    // Empties the table before closing anything, so code run by a close finds no handler here.
    auto handlers = std::move(_table->handlers);
    _table->handlers.clear();
    for (auto& [name, ep] : handlers) {
        ep->close("the handler of " + name + " went away");
    }
}

Subscription MethodChannelRegistry::setHandler(const std::string& channel, MethodHandler handler) {
    // Binds the handler to the current loop, so call this on the loop that should run it.
    auto ep = std::make_shared<Endpoint>(channel, std::move(handler), Loop::current());
    _table->handlers[channel] = ep;
    std::weak_ptr<Table> weakTable = _table;
    return Subscription([weakTable, ep] {
        if (auto table = weakTable.lock()) {
            auto it = table->handlers.find(ep->name);
            // Setting A and then B on one channel leaves B in the table. When A's subscription
            // ends, this test keeps B registered and only A is closed.
            if (it != table->handlers.end() && it->second == ep) {
                table->handlers.erase(it);
            }
        }
        ep->close("the handler of " + ep->name + " went away");
    });
}

bool MethodChannelRegistry::hasHandler(const std::string& channel) const {
    return _table->handlers.contains(channel);
}

Future<Json> MethodChannelRegistry::invoke(const std::string& channel, std::string method,
                                           Json arguments) {
    std::vector<std::uint8_t> encoded;
    try {
        // Encoding comes before the lookup, so a bad argument is reported as such even when nobody
        // answers on the channel.
        encoded = encodeChannelValue(arguments);
    } catch (const ChannelValueError& e) {
        return failedFuture<Json>(std::make_exception_ptr(
            ChannelValueError(method + " on " + channel + " refused: " + e.what())));
    }
    auto it = _table->handlers.find(channel);
    if (it == _table->handlers.end()) {
        return failedFuture<Json>(
            std::make_exception_ptr(ChannelUnavailable("nobody answers on channel " + channel)));
    }
    std::shared_ptr<Endpoint> ep = it->second;
    Promise<Json> reply;
    // Registered before posting, so the call can be failed if the registration ends before the
    // loop reaches it. The task keeps this endpoint even if another handler replaces it meanwhile.
    std::uint64_t id = ep->add(reply);
    ep->loop->post([ep, id, method = std::move(method), encoded = std::move(encoded)] {
        deliver(ep, id, method, encoded);
    });
    return reply.future();
}

// Keeps a plain pointer, so the registry must outlive the channel's use of it.
MethodChannel::MethodChannel(MethodChannelRegistry& registry, std::string name)
    : _registry(&registry), _name(std::move(name)) {}

Future<Json> MethodChannel::invokeMethod(std::string method, Json arguments) {
    return _registry->invoke(_name, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) {
    // Ends the old registration before adding the new one; an empty handler just unregisters.
    _registration.cancel();
    if (handler) {
        _registration = _registry->setHandler(_name, std::move(handler));
    }
}

}  // namespace kibbo
