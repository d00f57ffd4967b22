#pragma once

// The tray facility on QSystemTrayIcon (the XEmbed tray of X11 desktops, or the
// desktop's status notifier). Without a tray host the icon is kept ready and appears
// when a host starts; the absence is logged once under "kibbo.tray".

#include "core/listener_list.h"
#include "facilities/tray.h"

#include <QIcon>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace kibbo {

class QtTray final : public Tray {
  public:
    QtTray();
    ~QtTray() override;

    // A picture that cannot be read is replaced by a drawn default icon (logged once):
    // the tray is the way back to a hidden pet, so it must never be empty.
    Future<void> setIcon(std::string path) override;
    Future<void> setToolTip(std::string text) override;
    Future<void> setContextMenu(std::vector<TrayMenuItem> items) override;
    Future<void> popUpContextMenu() override;
    Future<void> destroy() override;
    Subscription listen(std::function<void(const TrayEvent&)> listener) override;

    // What the tray holds now, for diagnostics and end-to-end checks.
    const std::vector<TrayMenuItem>& menuItems() const { return _items; }
    bool iconShown() const;
    std::string toolTip() const;
    // Raises a menu item's click as the menu would.
    void clickItem(const std::string& key);

    static QIcon defaultIcon();

  private:
    void _noteHostOnce();

    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    std::vector<TrayMenuItem> _items;
    bool _hostLogged = false;
    bool _iconLogged = false;
    ListenerList<const TrayEvent&> _listeners;
};

}  // namespace kibbo
