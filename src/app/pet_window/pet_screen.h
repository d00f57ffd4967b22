#pragma once

#include "app/pet_window/pet_menu.h"
#include "core/async/future.h"
#include "core/observable.h"
#include "facilities/geometry.h"

#include <optional>
#include <string>

namespace kibbo {

// What the pet window's view reads and what it calls. Listeners hear every change of
// what it reads. Loop thread only; lives as long as the pet window's engine.
class PetScreen : public Observable {
  public:
    // The side of the pet square, and where it is drawn while the window is grown for
    // the menu (none: the pet fills the window).
    virtual double petSide() const = 0;
    virtual std::optional<Point> petOffset() const = 0;
    // The speech bubble's text and the failure notice, or none.
    virtual std::optional<std::string> speech() const = 0;
    virtual std::optional<std::string> failureText() const = 0;

    // A pan began anywhere in the window; completes when the drag ends.
    virtual Future<void> startDrag() = 0;
    // A right click at `tap`, relative to the pet square.
    virtual Future<void> openMenu(Point tap) = 0;
    // How the view shows one level of the menu; none when it has gone.
    virtual void setMenuLevel(PetMenuLevel level) = 0;
};

}  // namespace kibbo
