#pragma once

#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/observable.h"

namespace kibbo {

// Walks of the pet window, one at a time: what the companion needs of the walk driver.
// Listeners hear a walk start, turn and end. Loop thread only.
class WalkControl : public Observable {
  public:
    // True when the walk ran its full time; false when it could not start or stop() or a
    // newer walk() came first.
    virtual Future<bool> walk(Duration duration) = 0;
    // Ends the active walk and cancels one still starting.
    virtual void stop() = 0;
    // A walk is under way (it has begun moving the window).
    virtual bool walking() const = 0;
};

}  // namespace kibbo
