#pragma once

#include "core/async/future.h"
#include "core/window_channel.h"

#include <memory>
#include <string>
#include <vector>

namespace kibbo {

using WindowId = std::string;

// The windows of the process as seen from one engine. Each window runs an engine of
// its own, created by createWindow with a launch argument that chooses its role.
class MultiWindow {
  public:
    virtual ~MultiWindow() = default;

    // The current engine's window and the launch argument it was created with (empty
    // for the first window).
    virtual WindowId currentWindowId() const = 0;
    virtual std::string launchArgument() const = 0;

    // Creates a window whose engine starts with `launchArgument`; completes with its id
    // once the engine has started. Unless `hiddenAtLaunch`, the window is shown once
    // its engine declared it ready to show.
    virtual Future<WindowId> createWindow(std::string launchArgument, bool hiddenAtLaunch) = 0;
    // Every live window, the current one included, in creation order.
    virtual Future<std::vector<WindowId>> allWindowIds() = 0;
    // Fail with std::runtime_error for an unknown id.
    virtual Future<void> showWindow(WindowId id) = 0;
    virtual Future<void> hideWindow(WindowId id) = 0;

    // This engine's end of the named inter-window channel, in bidirectional mode.
    virtual std::unique_ptr<WindowChannelTransport> channel(const std::string& name) = 0;
};

}  // namespace kibbo
