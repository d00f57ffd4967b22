#pragma once

#include "core/async/future.h"
#include "facilities/geometry.h"
#include "facilities/window.h"
#include "services/native_window.h"

#include <optional>
#include <string>

namespace kibbo {

// Reads and sets the pet window's frame. Shared by the walk driver, the companion and
// the view; lives as long as the engine. Loop thread only.
class WindowMover {
  public:
    virtual ~WindowMover() = default;

    // The window's frame as the window facility reports it.
    virtual Future<Rect> bounds() = 0;
    // Moves the top-left corner, keeping the size. Not awaited; a failure is logged
    // by the native window handle (once) and otherwise ignored.
    virtual void moveTo(Point topLeft) = 0;
    // Sets the whole frame at once. Not awaited, failures as for moveTo.
    virtual void setBounds(Rect frame) = 0;
};

// The desktop's pet window: frames from the window facility, moves through the native
// window host, which finds the window by its title.
class DesktopWindowMover final : public WindowMover {
  public:
    DesktopWindowMover(WindowFacility& window, NativeWindow nativeWindow, std::string title);

    Future<Rect> bounds() override;
    void moveTo(Point topLeft) override;
    void setBounds(Rect frame) override;

  private:
    // Made on first use; it remembers whether a failure was already logged.
    NativeWindowHandle& _handle();

    WindowFacility& _window;
    NativeWindow _nativeWindow;
    std::string _title;
    std::optional<NativeWindowHandle> _nativeWindowHandle;
};

}  // namespace kibbo
