#pragma once

#include "core/async/future.h"

#include <functional>
#include <string>

namespace kibbo {

// Turns a pet's action clip (`<action>.mp4`) into the prepared matte file the player
// opens, preparing it first when needed.
using ClipPreparer = std::function<Future<std::string>(std::string clipFile)>;

// The pet window's single slot for the clip on screen.
class ClipPlayer {
  public:
    virtual ~ClipPlayer() = default;
    // Opens `preparedFile`, swaps it onto the screen and starts it; completes when it is
    // playing. Fails when it cannot be opened: the previous clip then keeps playing.
    // `onEnd`, when given for a clip that does not loop, is called once when it reaches
    // its last frame, and never when another play replaced it first.
    virtual Future<void> play(std::string preparedFile, bool loop,
                              std::function<void()> onEnd = {}) = 0;
};

}  // namespace kibbo
