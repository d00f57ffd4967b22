#pragma once

#include "core/async/future.h"

#include <functional>
#include <string>

namespace kibbo {

struct HotKey {
    // One letter or digit, as printed on the key ("H").
    std::string key;
    bool control = false;
    bool option = false;  // Alt
    bool shift = false;
    bool command = false;  // Super
    std::string identifier;
};

// System-wide hot keys.
class HotKeys {
  public:
    virtual ~HotKeys() = default;
    // Calls `pressed` on the loop thread at every press, wherever the focus is. Fails
    // (std::runtime_error) when the key cannot be taken: another program owns it, the
    // session offers no global keys, or the key is unknown.
    virtual Future<void> registerHotKey(HotKey key, std::function<void()> pressed) = 0;
    virtual Future<void> unregisterAll() = 0;
};

}  // namespace kibbo
