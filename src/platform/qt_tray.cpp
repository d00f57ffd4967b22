/*
 * Shows a tray icon and a menu, and turns Qt's signals into TrayEvents for the added listeners.
 * Icon clicks notify them directly, while menu choices first pass through the current Loop. The
 * menu is not attached to the icon: a right click is just reported, and popUpContextMenu() opens
 * the menu. The icon stays hidden until setIcon() is called.
 */
#include "platform/qt_tray.h"

#include "core/log.h"
#include "core/start_trace.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace kibbo {

constexpr const char* kLog = "kibbo.tray";

QtTray::QtTray() : _icon(std::make_unique<QSystemTrayIcon>()), _menu(std::make_unique<QMenu>()) {
    // Other reasons, such as a double or middle click, are dropped.
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated, _icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) {
                             startMark("tray click");
                             _listeners.notify({TrayEvent::Kind::iconLeftDown, {}});
                         } else if (reason == QSystemTrayIcon::Context) {
                             _listeners.notify({TrayEvent::Kind::iconRightDown, {}});
                         }
                     });
}

QtTray::~QtTray() {
    _icon->hide();
}

// Drawn in code, so it needs no file. The shapes stay inside the 64 by 64 square: the outer toes
// reach from x = 6 (13 - 7) to 58 (51 + 7).
QIcon QtTray::defaultIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0x93, 0x4E));
    p.drawEllipse(QPointF(32, 40), 17, 14);
    const QPointF toes[] = {{13, 24}, {25, 12}, {39, 12}, {51, 24}};
    for (QPointF t : toes) {
        p.drawEllipse(t, 7, 8);
    }
    return QIcon(pixmap);
}

// The flag is set only when the line is logged, so a host missing at a later setIcon() is still
// noted once.
void QtTray::_noteHostOnce() {
    if (!_hostLogged && !QSystemTrayIcon::isSystemTrayAvailable()) {
        _hostLogged = true;
        logLine(kLog, "no tray host; the icon appears when one starts");
    }
}

// An unreadable picture does not fail the Future; the default icon stands in, and only the first
// such path is logged.
Future<void> QtTray::setIcon(std::string path) {
    QPixmap picture(QString::fromStdString(path));
    if (picture.isNull()) {
        if (!_iconLogged) {
            _iconLogged = true;
            logLine(kLog, "icon " + path + " unreadable; using the default icon");
        }
        _icon->setIcon(defaultIcon());
    } else {
        _icon->setIcon(QIcon(picture));
    }
    _noteHostOnce();
    // Shown after a picture is set, because Qt warns about a visible tray icon without one.
    _icon->show();
    return readyFuture();
}

std::string QtTray::toolTip() const {
    return _icon->toolTip().toStdString();
}

Future<void> QtTray::setToolTip(std::string text) {
    _icon->setToolTip(QString::fromStdString(text));
    return readyFuture();
}

Future<void> QtTray::setContextMenu(std::vector<TrayMenuItem> items) {
    // Deletes the old actions and their connections with them.
    _menu->clear();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            _menu->addSeparator();
            continue;
        }
        QAction* action = _menu->addAction(QString::fromStdString(item.label));
        if (item.kind == TrayMenuItem::Kind::checkBox) {
            action->setCheckable(true);
            // Qt flips the mark itself on a click; the event carries the key, not the new state.
            action->setChecked(item.checked);
        }
        // Captured by value, so a click already posted keeps its key when the menu is rebuilt.
        std::string key = item.key;
        // Through the loop: a listener may rebuild the menu, deleting this action.
        QObject::connect(action, &QAction::triggered, _menu.get(),
                         [this, key] { Loop::current().post([this, key] { clickItem(key); }); });
    }
    // Moved only now, as the loop above reads the items.
    _items = std::move(items);
    return readyFuture();
}

void QtTray::clickItem(const std::string& key) {
    _listeners.notify({TrayEvent::Kind::menuItemClick, key});
}

Future<void> QtTray::popUpContextMenu() {
    // With no items nothing opens; a lone separator counts as an item.
    if (!_items.empty()) {
        _menu->popup(QCursor::pos());
    }
    return readyFuture();
}

// Only hides: both objects live on, and a later setIcon() shows the icon again.
Future<void> QtTray::destroy() {
    _menu->hide();
    _icon->hide();
    return readyFuture();
}

// Follows show() and hide(), so it can be true while no tray host is running.
bool QtTray::iconShown() const {
    return _icon->isVisible();
}

Subscription QtTray::listen(std::function<void(const TrayEvent&)> listener) {
    return _listeners.add(std::move(listener));
}

}  // namespace kibbo
