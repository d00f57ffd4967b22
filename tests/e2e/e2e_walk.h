#pragma once

// Walks of real windows for the end-to-end control: the pet window's own pieces (a
// DesktopWindowMover on "kibbo/native_window", a WalkDriver over displayWorkArea and
// the displays facility), driven by the control instead of the companion.

#include "app/pet_window/walk_driver.h"
#include "app/pet_window/window_mover.h"
#include "core/subscription.h"
#include "domain/walker.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kibbo {
class Displays;
class MethodChannelRegistry;
class QtWindow;
}  // namespace kibbo

namespace kibbo::e2e {

class Walks {
  public:
    Walks(MethodChannelRegistry& channels, Displays& displays);
    // Ends the walks still running (they yield false).
    ~Walks();
    Walks(const Walks&) = delete;
    Walks& operator=(const Walks&) = delete;

    // Starts a walk of `window` (titled `title`) and returns at once; a walk of the
    // same title still running ends first. `window` must outlive this object.
    void start(QtWindow& window, const std::string& title, std::chrono::milliseconds duration);

    // "<running 0|1> <facing left|right|-> <turns> <result pending|true|false|error>"
    // for the last walk of `title`, or null when it never walked.
    std::optional<std::string> state(const std::string& title) const;

  private:
    // One window's mover and driver, kept for every later walk of that window: the
    // driver must not die under a walk that is still reading the frame.
    struct Session {
        Session(QtWindow& window, MethodChannelRegistry& channels, Displays& displays,
                const std::string& title);
        void changed();

        DesktopWindowMover mover;
        WalkDriver driver;
        Subscription listening;
        std::optional<Facing> lastFacing;
        int turns = 0;
        int walks = 0;  // a superseded walk's late result must not overwrite the newest
        std::string result = "pending";
    };

    MethodChannelRegistry& _channels;
    Displays& _displays;
    std::map<std::string, std::shared_ptr<Session>> _sessions;
};

}  // namespace kibbo::e2e
