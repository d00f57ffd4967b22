/*
 * Reads go through the asynchronous window facility, while both setters share one native handle
 * that is created on demand and then reused.
 */
#include "app/pet_window/window_mover.h"

#include <utility>

namespace kibbo {

DesktopWindowMover::DesktopWindowMover(WindowFacility& window, NativeWindow nativeWindow,
                                       std::string title)
    : _window(window), _nativeWindow(nativeWindow), _title(std::move(title)) {}

Future<Rect> DesktopWindowMover::bounds() {
    return _window.frame();
}

void DesktopWindowMover::moveTo(Point topLeft) {
    _handle().moveTo(topLeft);
}

void DesktopWindowMover::setBounds(Rect frame) {
    _handle().setRect(frame);
}

NativeWindowHandle& DesktopWindowMover::_handle() {
    if (!_nativeWindowHandle) {
        // The title is first searched for at the first move or resize, not at construction.
        _nativeWindowHandle.emplace(_nativeWindow.find(_title));
    }
    return *_nativeWindowHandle;
}

}  // namespace kibbo
