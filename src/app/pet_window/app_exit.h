#pragma once

// The orderly quit of the application: a first phase of steps, then a second, each
// phase's steps run concurrently, the whole under a guard, then the pet window is
// destroyed (which ends the process).

#include "core/async/future.h"
#include "core/async/loop.h"

#include <functional>
#include <string>
#include <vector>

namespace kibbo {

// "hours:minutes:seconds.microseconds", e.g. 0:00:02.000000 for 2 s.
std::string guardText(Duration d);

class AppExit {
  public:
    using Step = std::function<Future<void>()>;

    AppExit(std::vector<Step> firstSteps, std::vector<Step> thenSteps,
            std::function<Future<void>()> destroy, Duration guard);

    // A second call returns at once, neither waiting for nor repeating the first.
    // A step that fails is logged ("quit step failed: ", kibbo.pet_window) and the
    // others go on; when the steps are still running after the guard, the line "quit:
    // steps still running after <guard>, destroying anyway" is logged and the window is
    // destroyed regardless.
    Future<void> quit();
    bool quitting() const { return _quitting; }

  private:
    Future<void> _beforeDestroy();

    std::vector<Step> _firstSteps;
    std::vector<Step> _thenSteps;
    std::function<Future<void>()> _destroy;
    Duration _guard;
    bool _quitting = false;
};

}  // namespace kibbo
