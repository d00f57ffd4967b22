#pragma once

#include "core/observable.h"
#include "domain/hud_view.h"

#include <functional>
#include <optional>
#include <string>

namespace kibbo {

// What the HUD window's view reads and what it calls: the view on show (none until
// the pet window sends one) and the panel's inputs. Listeners hear every change of the
// view. Loop thread only; lives as long as the HUD window's engine.
class HudScreen : public Observable {
  public:
    struct Actions {
        std::function<void(bool inside)> hover;
        std::function<void(std::string key)> action;
        std::function<void()> close;
    };

    explicit HudScreen(Actions actions);

    const std::optional<HudView>& view() const { return _view; }
    // Notifies only when `view` differs from the one shown.
    void setView(HudView view);

    // The pointer entered or left the window.
    void pointerEntered();
    void pointerLeft();
    // A button was pressed: sends the action only for an enabled button of the view.
    void press(const std::string& key);
    // The close button was pressed.
    void pressClose();

  private:
    Actions _actions;
    std::optional<HudView> _view;
};

}  // namespace kibbo
