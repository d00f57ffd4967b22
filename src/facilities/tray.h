#pragma once

#include "core/async/future.h"
#include "core/subscription.h"

#include <functional>
#include <string>
#include <vector>

namespace kibbo {

struct TrayMenuItem {
    enum class Kind { normal, checkBox, separator };
    std::string key;  // empty for a separator
    std::string label;
    Kind kind = Kind::normal;
    bool checked = false;
    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

struct TrayEvent {
    enum class Kind { iconLeftDown, iconRightDown, menuItemClick };
    Kind kind;
    std::string key;  // the item's key for menuItemClick
};

// The status icon of the process. Without a tray host the calls still succeed (the
// icon appears once a host does) and the absence is logged once.
class Tray {
  public:
    virtual ~Tray() = default;

    // `path` is a picture file; one that cannot be read fails the call.
    virtual Future<void> setIcon(std::string path) = 0;
    virtual Future<void> setToolTip(std::string text) = 0;
    virtual Future<void> setContextMenu(std::vector<TrayMenuItem> items) = 0;
    // Opens the context menu at the pointer.
    virtual Future<void> popUpContextMenu() = 0;
    // Removes the icon; a later setIcon shows it again.
    virtual Future<void> destroy() = 0;

    [[nodiscard]] virtual Subscription listen(std::function<void(const TrayEvent&)> listener) = 0;
};

}  // namespace kibbo
