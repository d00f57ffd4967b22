#pragma once

// The few X11 calls the platform layer makes itself. Every function is safe without an
// X11 connection (the offscreen platform, a Wayland-only session): it then does
// nothing and reports failure.

#include <QPoint>
#include <QRegion>

#include <chrono>
#include <cstdint>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace kibbo::x11 {

// Qt's connection to the X server; null when the application does not run on X11.
xcb_connection_t* connection();
std::uint32_t rootWindow();

// The window's input region: empty (every pointer event passes through to what lies
// below) or the whole window. Lasts until the window is re-created or resized.
bool setInputPassThrough(QWidget* window, bool passThrough);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to a window that is not
// mapped yet (window managers remove them when a window is withdrawn).
bool addSkipTaskbarStates(QWidget* window);

// Whether a compositing manager runs (it owns the _NET_WM_CM_S<screen> selection).
bool compositorRunning();

// Whether any pointer button is down right now, asked from the server (valid while a
// window manager's move grabs the pointer); empty without X11.
std::optional<bool> pointerButtonDown();

// Where the pointer is in a window, asked without waiting for the answer: each next()
// takes the answer to the request the call before it sent, then sends the next one. A
// steady poll then costs no round trip to the server, and its answer is one poll old.
class PointerQuery {
  public:
    // An answer to a request older than this is not used.
    static constexpr std::chrono::milliseconds kFresh{100};

    // The pointer relative to `window`, in its logical pixels, as the server answered the
    // previous call if that was at most kFresh ago. None without X11, while the pointer is
    // on another screen, before the first answer, or when the last one is too old: the
    // caller then asks and waits.
    std::optional<QPoint> next(QWidget* window);

  private:
    std::optional<unsigned int> _pending;  // the sequence number of the request in flight
    std::chrono::steady_clock::time_point _sentAt;
};

// Sets the window's bounding shape (what is drawn and can be hit) to `region`, in
// window coordinates; an empty region leaves nothing. resetBoundingShape makes it the
// whole window again.
bool setBoundingShape(QWidget* window, const QRegion& region);
bool resetBoundingShape(QWidget* window);

}  // namespace kibbo::x11
