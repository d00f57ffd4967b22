#pragma once

// Internal to the channel registries (method_channel.cpp, window_channel.cpp): one
// installed handler and the calls that wait for its answers. When the registration
// ends, the calls still waiting fail instead of waiting for ever.

#include "core/async/future.h"
#include "core/channel_codec.h"
#include "core/error_text.h"
#include "core/json.h"
#include "core/method_channel.h"

#include <cstdint>
#include <exception>
#include <map>

#include <string>
#include <utility>

namespace kibbo::detail {

using kibbo::errorText;

template <class Handler>
struct ChannelEndpoint {
    ChannelEndpoint(std::string channel, Handler h, Loop& l)
        : name(std::move(channel)), handler(std::move(h)), loop(&l) {}

    std::string name;
    Handler handler;
    Loop* loop;  // where the handler runs
    bool closed = false;
    std::uint64_t nextCall = 1;
    std::map<std::uint64_t, Promise<Json>> pending;  // loop thread only

    std::uint64_t add(Promise<Json> reply) {
        std::uint64_t id = nextCall++;
        pending.emplace(id, std::move(reply));
        return id;
    }

    // The caller's promise for `id`, removed; empty when the call was already settled.
    std::optional<Promise<Json>> take(std::uint64_t id) {
        auto it = pending.find(id);
        if (it == pending.end()) {
            return std::nullopt;
        }
        Promise<Json> p = std::move(it->second);
        pending.erase(it);
        return p;
    }

    void close(const std::string& why) {
        closed = true;
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [id, reply] : waiting) {
            reply.fail(ChannelUnavailable(why));
        }
    }
};

// Completes `reply` with a copy of `value` as the other side receives it; a value that
// is not plain fails the call instead.
void settleWithValue(const Promise<Json>& reply, const Json& value);

}  // namespace kibbo::detail
