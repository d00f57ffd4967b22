#pragma once

// What the pet window shows, until its full view takes this over: the window is on
// screen exactly when there is a current pet the user did not hide, and the clip
// surface shows the clip player's current clip. Qt-free; loop thread only.

#include "app/pet_window/seethru_view.h"
#include "facilities/clip_surface.h"
#include "facilities/window.h"
#include "services/seethru_channel.h"

#include <functional>
#include <memory>

namespace kibbo {

class PetWindowPresenter {
  public:
    struct Hooks {
        std::function<bool()> hasCurrentPet;
        std::function<std::shared_ptr<SeethruController>()> currentClip;
        // After the hidden flag changed: the tray's menu names the other choice now.
        std::function<void()> hiddenChanged;
    };

    // The window and the surface must outlive the presenter.
    PetWindowPresenter(WindowFacility& window, ClipSurface& surface, Hooks hooks);

    // Shows or hides the window when that changes; call after the current pet changed.
    void syncVisibility();
    // Puts the clip player's current clip on the surface; call after it changed.
    void showCurrentClip();
    void setHidden(bool hidden);

    bool hidden() const { return _hidden; }
    bool visible() const { return _visible; }

  private:
    WindowFacility& _window;
    ClipSurface& _surface;
    Hooks _hooks;
    bool _hidden = false;
    bool _visible = false;
    std::unique_ptr<SeethruView> _clipView;
};

}  // namespace kibbo
