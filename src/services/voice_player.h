#pragma once

#include "core/async/future.h"
#include "facilities/process_starter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kibbo {

// Says one recorded line at a time. Loop thread only.
class VoicePlayer {
  public:
    virtual ~VoicePlayer() = default;
    // Stops the line that plays and plays `file`, a WAV file. A line that cannot be
    // played is silence; nothing is reported.
    virtual void play(std::string file) = 0;
    // Stops the line that plays, and one that is still starting.
    virtual void stop() = 0;
};

// Plays each line with the desktop's command-line audio player, started as a child
// process (no shell) with the line's absolute path as its only argument, and stops it
// with the terminate signal. A line whose process finishes starting after a newer play()
// or a stop() is killed at once, so two lines never overlap. A player that is missing or
// cannot start is silence, without a log line. Lives as long as the pet window's engine.
class CommandLineVoicePlayer final : public VoicePlayer {
  public:
    // `player`: the audio player's executable; none makes every line silence.
    CommandLineVoicePlayer(ProcessStarter& processes, std::optional<std::string> player);

    void play(std::string file) override;
    void stop() override;

    const std::optional<std::string>& player() const { return _player; }

  private:
    Future<void> _start(std::uint64_t generation, std::string file);

    ProcessStarter& _processes;
    std::optional<std::string> _player;
    // The line playing now, possibly already ended: the handle, never a bare process id,
    // so a later kill cannot reach a process that reused the id.
    std::shared_ptr<Process> _current;
    std::uint64_t _generation = 0;  // bumped by every play() and stop()
};

// The audio players tried, in order: PipeWire's, PulseAudio's, ALSA's.
inline constexpr std::string_view kAudioPlayers[] = {"pw-play", "paplay", "aplay"};

// The full path of the first of kAudioPlayers that an absolute folder of `pathVariable`
// (a PATH value, folders separated by ':') holds as an executable file; none when there
// is none. Relative and empty entries are skipped: they would run whatever the working
// folder holds.
std::optional<std::string> findAudioPlayer(std::string_view pathVariable);

// The player of this desktop: the first audio player on PATH as it is now.
std::unique_ptr<VoicePlayer> platformVoicePlayer(ProcessStarter& processes);

}  // namespace kibbo
