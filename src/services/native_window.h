#pragma once

// The caller's side of the native window host ("kibbo/native_window"): window
// operations that the window facility does not offer, addressed by window title.

#include "core/async/future.h"
#include "core/method_channel.h"
#include "facilities/geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace kibbo {

inline constexpr const char* kNativeWindowChannel = "kibbo/native_window";

// The pointer relative to the window's top-left corner (y downwards), and the
// window's size, in the same units.
struct CursorInWindow {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const CursorInWindow&, const CursorInWindow&) = default;
};

// A handle on one window of the native host. Creating one sends nothing; each caller
// keeps its own. Only the first failure of a handle is logged (under
// "kibbo.native_window": the method, a space, the title in double quotes, " failed: "
// and the error); later failures stay silent. Loop thread only.
class NativeWindowHandle {
  public:
    NativeWindowHandle(MethodChannelRegistry& channels, std::string title);

    const std::string& title() const;

    // Sent without waiting. With the host gone or the window not found they do nothing
    // but log (once).
    void setIgnoresMouse(bool ignore);
    void moveTo(Point topLeft);
    void setRect(Rect frame);
    void showAt(Point topLeft);

    // Null on any failure (logged like the others), a reply missing a key or holding
    // a non-number included, and when the host answers null.
    Future<std::optional<CursorInWindow>> cursor();

    struct State;

  private:
    std::shared_ptr<State> _state;
};

// Makes handles: NativeWindow(channels).find(title).
class NativeWindow {
  public:
    explicit NativeWindow(MethodChannelRegistry& channels) : _channels(&channels) {}
    NativeWindowHandle find(std::string title) const {
        return NativeWindowHandle(*_channels, std::move(title));
    }

  private:
    MethodChannelRegistry* _channels;
};

}  // namespace kibbo
