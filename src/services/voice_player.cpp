/*
 * Finds a command-line audio player on PATH and runs it as one child process per voice line.
 * Starting is asynchronous, so every play and stop advances a generation counter, and a process
 * that arrives with an outdated number is killed rather than kept. A player that is missing or
 * fails to start ends in silence instead of an error.
 */
#include "services/voice_player.h"

#include "core/async/unawaited.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // Directories usually carry the execute bit too, so access alone would accept a folder named
    // like a player.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string_view> absoluteFolders(std::string_view pathVariable) {
    std::vector<std::string_view> folders;
    while (true) {
        const std::size_t colon = pathVariable.find(':');
        std::string_view folder = pathVariable.substr(0, colon);
        // Of "/usr/bin::bin:/opt" only "/usr/bin" and "/opt" remain. The views point into the
        // caller's text, which must outlive them.
        if (folder.starts_with('/')) {
            folders.push_back(folder);
        }
        if (colon == std::string_view::npos) {
            return folders;
        }
        pathVariable.remove_prefix(colon + 1);
    }
}

// The argument the player gets: absolute, so it can never read as an option.
std::string absolutePath(const std::string& file) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(file, ec);
    return ec ? file : path.string();
}

}  // namespace

CommandLineVoicePlayer::CommandLineVoicePlayer(ProcessStarter& processes,
                                               std::optional<std::string> player)
    : _processes(processes), _player(std::move(player)) {}

void CommandLineVoicePlayer::play(std::string file) {
    stop();
    if (_player) {
        // A player that fails to start is silence by design; _start swallows that.
        unawaited(_start(_generation, absolutePath(file)), "kibbo.voice", "voice line failed: ");
    }
}

void CommandLineVoicePlayer::stop() {
    ++_generation;
    if (auto current = std::exchange(_current, nullptr)) {
        current->kill();
    }
}

Future<void> CommandLineVoicePlayer::_start(std::uint64_t generation, std::string file) {
    std::shared_ptr<Process> process;
    std::vector<std::string> arguments;
    arguments.push_back(std::move(file));
    try {
        process = co_await _processes.start(*_player, std::move(arguments));
    } catch (...) {
        co_return;  // no player, no line
    }
    // Line A starts as generation 1; if B is played before A's process arrives, the counter is 2
    // and A is killed here.
    if (generation == _generation) {
        _current = std::move(process);
    } else {
        process->kill();  // a stop or a newer line came while it was starting
    }
}

std::optional<std::string> findAudioPlayer(std::string_view pathVariable) {
    const std::vector<std::string_view> folders = absoluteFolders(pathVariable);
    // Names form the outer loop, so preference beats PATH order: pw-play in the last folder wins
    // over aplay in the first.
    for (std::string_view name : kAudioPlayers) {
        for (std::string_view folder : folders) {
            std::string candidate(folder);
            if (!candidate.ends_with('/')) {
                candidate += '/';
            }
            candidate += name;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::unique_ptr<VoicePlayer> platformVoicePlayer(ProcessStarter& processes) {
    // An unset PATH gives null and is searched as empty text: no folder, no player, silent lines.
    const char* path = std::getenv("PATH");
    return std::make_unique<CommandLineVoicePlayer>(processes, findAudioPlayer(path ? path : ""));
}

}  // namespace kibbo
