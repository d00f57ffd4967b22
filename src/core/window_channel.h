#pragma once

// Named channels between window engines ("kibbo/pet", "kibbo/hud"). Each engine holds
// its own end (a WindowChannelTransport) of a channel; a call made on one end is
// answered by the handler of another engine's end of the same channel. Values cross
// only as copies through the standard encoding (channel_codec.h), are delivered
// asynchronously through the handler's loop, and a call that nobody answers fails:
// - no other engine has a handler on the channel: ChannelUnavailable at once;
// - that engine's end goes away before answering: ChannelUnavailable then;
// - the handler throws or its Future fails: MethodCallError (code "error", message
//   the exception's text); the answering engine carries on;
// - arguments that are not plain: ChannelValueError, before anything is sent; a reply
//   that is not plain fails the call the same way.
// The registry is process-wide and not thread-safe: engines run on loop threads.

#include "core/async/future.h"
#include "core/json.h"
#include "core/method_channel.h"
#include "core/subscription.h"

#include <functional>
#include <memory>
#include <string>

namespace kibbo {

// Identifies a window engine (its window's id in the multi-window facility).
using EngineId = std::string;

// Answers a call arriving from the other window: method name and arguments in, the
// reply value out.
using WindowChannelHandler = std::function<Future<Json>(std::string method, Json arguments)>;

class WindowChannelRegistry {
  public:
    WindowChannelRegistry();
    ~WindowChannelRegistry();
    WindowChannelRegistry(const WindowChannelRegistry&) = delete;
    WindowChannelRegistry& operator=(const WindowChannelRegistry&) = delete;

    // Installs `engine`'s handler on `channel` (replacing that engine's earlier one)
    // for as long as the returned subscription lives.
    [[nodiscard]] Subscription setHandler(const std::string& channel, const EngineId& engine,
                                          WindowChannelHandler handler);

    // Sends a call from `from` to the other end of `channel`. When several other
    // engines have handlers there, the one installed last answers.
    Future<Json> invoke(const std::string& channel, const EngineId& from, std::string method,
                        Json arguments);

    struct Table;

  private:
    std::shared_ptr<Table> _table;
};

// One engine's end of one named channel, in bidirectional mode: it can call the other
// end and answer its calls. Lives as long as its engine; its handler is removed (and
// calls waiting for it fail) when it is destroyed.
class WindowChannelTransport {
  public:
    WindowChannelTransport(WindowChannelRegistry& registry, std::string channel, EngineId self);
    WindowChannelTransport(const WindowChannelTransport&) = delete;
    WindowChannelTransport& operator=(const WindowChannelTransport&) = delete;

    const std::string& channel() const { return _channel; }

    // The other end's reply; fails as described at the top of this file.
    Future<Json> invoke(std::string method, Json arguments = nullptr);

    // Installs the one handler that answers calls from the other end; null removes it.
    void setHandler(WindowChannelHandler handler);

  private:
    WindowChannelRegistry* _registry;
    std::string _channel;
    EngineId _self;
    Subscription _registration;
};

}  // namespace kibbo
