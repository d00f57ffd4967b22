#pragma once

#include "core/async/future.h"
#include "core/subscription.h"
#include "facilities/geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace kibbo {

// Applied once, before the window is first shown.
struct WindowOptions {
    std::optional<Size> size;
    bool centred = false;
    std::optional<Size> minimumSize;
    bool transparentBackground = false;
    bool skipTaskbar = false;
    std::string title;
    bool hiddenTitleBar = false;
};

enum class WindowEvent { close, minimise, focus, restore };

// The window of one engine. Every operation runs on the loop thread. Operations on a
// window that was destroyed do nothing and complete.
class WindowFacility {
  public:
    virtual ~WindowFacility() = default;

    virtual Future<void> initialise() = 0;
    // Applies `options`, then awaits `ready` (the settings to make before the first
    // show), then completes. The window stays hidden unless `ready` shows it.
    virtual Future<void> waitUntilReadyToShow(WindowOptions options,
                                              std::function<Future<void>()> ready) = 0;

    virtual Future<void> setFrameless() = 0;
    virtual Future<void> setAlwaysOnTop(bool onTop) = 0;
    virtual Future<void> setHasShadow(bool shadow) = 0;
    virtual Future<void> setResizable(bool resizable) = 0;
    // While set, a close request does not close the window; it only raises the close
    // event. While clear, a close request raises the close event and destroys the
    // window.
    virtual Future<void> setPreventClose(bool prevent) = 0;

    virtual Future<void> show() = 0;
    virtual Future<void> hide() = 0;
    virtual Future<void> focus() = 0;
    virtual Future<bool> isVisible() = 0;
    // The window's frame (outer bounds).
    virtual Future<Rect> frame() = 0;
    // Moves the window with the pointer while the button that is down stays down;
    // completes when the drag ends (at once when no button is down).
    virtual Future<void> startDragging() = 0;
    // Closes the window for good and ends its engine. Destroying the first window (the
    // pet window) ends the process.
    virtual Future<void> destroy() = 0;

    // Listeners run on the loop thread, in the order they were added.
    [[nodiscard]] virtual Subscription listen(std::function<void(WindowEvent)> listener) = 0;
};

}  // namespace kibbo
