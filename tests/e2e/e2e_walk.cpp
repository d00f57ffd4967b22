/*
 * Runs timed walks of real windows, with one session per window title, and reports each as a line
 * of text. A session joins a mover to a driver; the driver's listener counts turns, and the walk's
 * future fills in the result. Sessions stay in the map, so a later walk under the same title
 * reuses its mover and driver and resets only the counters.
 */
#include "e2e_walk.h"

#include "core/async/future.h"
#include "facilities/displays.h"
#include "platform/qt_window.h"
#include "services/displays.h"
#include "services/native_window.h"

#include <exception>
#include <utility>

namespace kibbo::e2e {

Walks::Session::Session(QtWindow& window, MethodChannelRegistry& channels, Displays& displays,
                        const std::string& title)
    : mover(window, NativeWindow(channels), title),
      driver(
          mover, [] { return Facing::right; },
          [&displays](Rect frame) { return displayWorkArea(displays, frame); }) {
    listening = driver.addListener([this] { changed(); });
}

// Only a change between two known facings counts: right, left, left, right gives 2 turns. An unset
// facing is stored too, so the first one after it is not a turn.
void Walks::Session::changed() {
    const std::optional<Facing> facing = driver.facing();
    if (facing && lastFacing && *facing != *lastFacing) {
        ++turns;
    }
    lastFacing = facing;
}

Walks::Walks(MethodChannelRegistry& channels, Displays& displays)
    : _channels(channels), _displays(displays) {}

Walks::~Walks() {
    for (auto& [title, session] : _sessions) {
        session->driver.stop();
    }
}

void Walks::start(QtWindow& window, const std::string& title, std::chrono::milliseconds duration) {
    // A new title gets an empty entry here, filled just below. For a known title the stored mover
    // is kept and `window` goes unused.
    std::shared_ptr<Session>& session = _sessions[title];
    if (!session) {
        session = std::make_shared<Session>(window, _channels, _displays, title);
    }
    session->turns = 0;
    session->result = "pending";
    // Raised before walk(), so an older walk that completes from here on finds a different number
    // and leaves `result` alone.
    const int number = ++session->walks;
    Future<bool> done = session->driver.walk(duration);
    // The weak pointer keeps a pending future from prolonging the session's life.
    done.whenComplete([weak = std::weak_ptr<Session>(session), number](Future<bool> walked) {
        std::shared_ptr<Session> s = weak.lock();
        if (!s || s->walks != number) {
            return;
        }
        s->result = walked.hasError() ? "error" : walked.value() ? "true" : "false";
    });
}

std::optional<std::string> Walks::state(const std::string& title) const {
    auto it = _sessions.find(title);
    if (it == _sessions.end()) {
        return std::nullopt;
    }
    const Session& s = *it->second;
    const char* facing = !s.driver.facing()                   ? "-"
                         : *s.driver.facing() == Facing::left ? "left"
                                                              : "right";
    return std::string(s.driver.walking() ? "1" : "0") + " " + facing + " " +
           std::to_string(s.turns) + " " + s.result;
}

}  // namespace kibbo::e2e
