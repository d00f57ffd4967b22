/*
 * Routes calls between windows by channel name, where several engines may answer the same channel
 * and a caller is never routed to its own engine. An invoke encodes the arguments, picks an
 * endpoint, files the reply under an id and posts to that endpoint's loop. There deliver runs the
 * handler, and settle completes the reply once the answer is ready. Endpoints are shared by the
 * table, the subscriptions and the posted work, so one can outlive its place in the table.
 */
#include "core/window_channel.h"

#include "core/channel_codec.h"
#include "core/channel_endpoint.h"

#include <map>
#include <vector>

namespace kibbo {

using Endpoint = detail::ChannelEndpoint<WindowChannelHandler>;

struct WindowChannelRegistry::Table {
    struct End {
        EngineId engine;
        std::shared_ptr<Endpoint> endpoint;
    };
    // Per channel, in installation order (the last installed answers first).
    std::map<std::string, std::vector<End>> channels;
};

namespace {

// Completes the reply waiting under this id. Taking it out first means an answer that finds no
// reply there is dropped.
void settle(const std::shared_ptr<Endpoint>& ep, std::uint64_t id, const Future<Json>& answer) {
    auto reply = ep->take(id);
    if (!reply) {
        return;
    }
    if (answer.hasError()) {
        reply->fail(MethodCallError("error", detail::errorText(answer.error())));
        return;
    }
    detail::settleWithValue(*reply, answer.value());
}

void deliver(const std::shared_ptr<Endpoint>& ep, std::uint64_t id, const std::string& method,
             const std::vector<std::uint8_t>& encoded) {
    // The endpoint may have been closed between the post and this turn; its handler must not run
    // then.
    if (ep->closed) {
        return;
    }
    Future<Json> answer;
    // Decoding is inside the try as well, so bad bytes and a throwing handler both become a failed
    // answer and reach the caller through settle.
    try {
        answer = ep->handler(method, decodeChannelValue(encoded));
    } catch (...) {
        answer = failedFuture<Json>(std::current_exception());
    }
    // The callback holds the endpoint, keeping it alive until a slow handler answers.
    answer.whenComplete([ep, id](Future<Json> done) { settle(ep, id, done); });
}

void removeEnd(WindowChannelRegistry::Table& table, const std::shared_ptr<Endpoint>& ep) {
    auto it = table.channels.find(ep->name);
    if (it == table.channels.end()) {
        return;
    }
    // Matches the endpoint itself, not the engine: a late cancel of a replaced registration leaves
    // its successor in place.
    std::erase_if(it->second, [&](const auto& end) { return end.endpoint == ep; });
    if (it->second.empty()) {
        table.channels.erase(it);
    }
}

}  // namespace

WindowChannelRegistry::WindowChannelRegistry() : _table(std::make_shared<Table>()) {}

WindowChannelRegistry::~WindowChannelRegistry() {
    // The table is emptied before any endpoint is closed, so code run by a close finds no handler
    // left in it.
    auto channels = std::move(_table->channels);
    _table->channels.clear();
    for (auto& [name, ends] : channels) {
        for (auto& end : ends) {
            end.endpoint->close("the window answering " + name + " went away");
        }
    }
}

Subscription WindowChannelRegistry::setHandler(const std::string& channel, const EngineId& engine,
                                               WindowChannelHandler handler) {
    // Calls will run on the loop that is current here, so this must be called on the handler's own
    // loop.
    auto ep = std::make_shared<Endpoint>(channel, std::move(handler), Loop::current());
    auto& ends = _table->channels[channel];
    // One handler per engine and channel: an earlier one stops answering new calls
    // but still answers those it already has.
    std::erase_if(ends, [&](const auto& end) { return end.engine == engine; });
    ends.push_back(Table::End{engine, ep});
    // The subscription holds the table weakly and can therefore be cancelled after the registry is
    // gone.
    std::weak_ptr<Table> weakTable = _table;
    return Subscription([weakTable, ep] {
        if (auto table = weakTable.lock()) {
            removeEnd(*table, ep);
        }
        // Runs even if the table is gone or a newer handler took this place, since calls may still
        // be waiting on this endpoint.
        ep->close("the window answering " + ep->name + " went away");
    });
}

Future<Json> WindowChannelRegistry::invoke(const std::string& channel, const EngineId& from,
                                           std::string method, Json arguments) {
    std::vector<std::uint8_t> encoded;
    try {
        // Encoding comes before the search for a handler, so arguments that cannot be encoded are
        // refused even when nobody answers.
        encoded = encodeChannelValue(arguments);
    } catch (const ChannelValueError& e) {
        return failedFuture<Json>(std::make_exception_ptr(
            ChannelValueError(method + " on " + channel + " refused: " + e.what())));
    }
    std::shared_ptr<Endpoint> ep;
    if (auto it = _table->channels.find(channel); it != _table->channels.end()) {
        // Searches from the newest end. If A and then B installed handlers, a call from A or from
        // a third engine goes to B, and a call from B goes to A.
        for (auto end = it->second.rbegin(); end != it->second.rend(); ++end) {
            if (end->engine != from) {
                ep = end->endpoint;
                break;
            }
        }
    }
    if (!ep) {
        return failedFuture<Json>(std::make_exception_ptr(
            ChannelUnavailable("no window answers " + method + " on " + channel)));
    }
    Promise<Json> reply;
    // The reply must be filed before the post, because settle looks it up by this id.
    std::uint64_t id = ep->add(reply);
    ep->loop->post([ep, id, method = std::move(method), encoded = std::move(encoded)] {
        deliver(ep, id, method, encoded);
    });
    return reply.future();
}

// Keeps a plain pointer to the registry, which must outlive the transport's calls to it.
WindowChannelTransport::WindowChannelTransport(WindowChannelRegistry& registry, std::string channel,
                                               EngineId self)
    : _registry(&registry), _channel(std::move(channel)), _self(std::move(self)) {}

Future<Json> WindowChannelTransport::invoke(std::string method, Json arguments) {
    return _registry->invoke(_channel, _self, std::move(method), std::move(arguments));
}

void WindowChannelTransport::setHandler(WindowChannelHandler handler) {
    // The earlier registration ends before the new handler is looked at, so a null handler leaves
    // this transport answering nothing.
    _registration.cancel();
    if (handler) {
        _registration = _registry->setHandler(_channel, _self, std::move(handler));
    }
}

}  // namespace kibbo
