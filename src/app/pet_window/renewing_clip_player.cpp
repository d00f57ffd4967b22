/*
 * Wraps another clip player and plays a file again, once, after renewing it when the first try
 * finds it corrupt.
 */
#include "app/pet_window/renewing_clip_player.h"

#include "core/log.h"
#include "services/seethru_channel.h"

#include <exception>
#include <utility>

namespace kibbo {

RenewingClipPlayer::RenewingClipPlayer(ClipPlayer& player, Renew renew)
    : _player(player), _renew(std::move(renew)) {}

Future<void> RenewingClipPlayer::play(std::string preparedFile, bool loop,
                                      std::function<void()> onEnd) {
    // A catch handler cannot contain co_await, so the exception is carried out of it and the retry
    // runs below.
    std::exception_ptr failure;
    try {
        // Passed as copies, since the second try needs both again.
        co_await _player.play(preparedFile, loop, onEnd);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCorruptCacheFile(failure)) {
        std::rethrow_exception(failure);
    }
    logLine("kibbo.pet_window", preparedFile + " is corrupt; preparing it again");
    std::string renewed = co_await _renew(preparedFile);
    co_await _player.play(std::move(renewed), loop, std::move(onEnd));
}

}  // namespace kibbo
