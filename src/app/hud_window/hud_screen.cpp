/*
 * Keeps the view on show and passes the panel's inputs to the callbacks given at construction,
 * where an empty callback is skipped. A view equal to the current one is dropped without a
 * notification.
 */
#include "app/hud_window/hud_screen.h"

#include <utility>

namespace kibbo {

HudScreen::HudScreen(Actions actions) : _actions(std::move(actions)) {}

void HudScreen::setView(HudView view) {
    if (_view == view) {
        return;
    }
    _view = std::move(view);
    notifyListeners();
}

void HudScreen::pointerEntered() {
    if (_actions.hover) {
        _actions.hover(true);
    }
}

void HudScreen::pointerLeft() {
    if (_actions.hover) {
        _actions.hover(false);
    }
}

void HudScreen::press(const std::string& key) {
    // A press before the first view, or of a button the current view does not enable, goes
    // nowhere.
    if (_view && _view->isEnabled(key) && _actions.action) {
        _actions.action(key);
    }
}

void HudScreen::pressClose() {
    if (_actions.close) {
        _actions.close();
    }
}

}  // namespace kibbo
