#pragma once

// Global hot keys on X11: a passive grab of the key on the root window (with and
// without Caps Lock and Num Lock, which X11 counts as modifiers), caught in Qt's
// native event filter. A grab another client already holds fails the registration;
// so does a session without X11.

#include "facilities/hot_keys.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

namespace kibbo {

class XcbHotKeys final : public HotKeys, public QAbstractNativeEventFilter {
  public:
    XcbHotKeys();
    ~XcbHotKeys() override;

    Future<void> registerHotKey(HotKey key, std::function<void()> pressed) override;
    Future<void> unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X11 key symbol of a key name ("H" -> XK_h); 0 when unknown.
    static std::uint32_t keysymOf(const std::string& key);
    // The X11 modifier mask of a hot key's modifiers.
    static std::uint16_t modifiersOf(const HotKey& key);

  private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
        std::string identifier;
        std::function<void()> pressed;
    };
    void _ungrab(const Grab& grab);

    std::vector<Grab> _grabs;
    bool _filterInstalled = false;
};

}  // namespace kibbo
