#pragma once

#include "app/pet_window/clip_player.h"
#include "core/async/future.h"

#include <functional>
#include <string>

namespace kibbo {

// A ClipPlayer that gives a broken matte cache file one more chance: when the plug-in
// finds the prepared file corrupt (a file cut short by a power cut, or left by an older
// build), the file is prepared again (MatteCache::renew) and the new one played. Any other
// failure, and a second one, propagates. Loop thread only.
class RenewingClipPlayer final : public ClipPlayer {
  public:
    // Deletes a corrupt prepared file and prepares it again; gives the new file.
    using Renew = std::function<Future<std::string>(const std::string& preparedFile)>;

    // `player` must outlive this one.
    RenewingClipPlayer(ClipPlayer& player, Renew renew);

    Future<void> play(std::string preparedFile, bool loop,
                      std::function<void()> onEnd = {}) override;

  private:
    ClipPlayer& _player;
    Renew _renew;
};

}  // namespace kibbo
