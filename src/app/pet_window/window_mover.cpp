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

MacWindow& DesktopWindowMover::_handle() {
    if (!_macWindow) {
        _macWindow.emplace(_nativeWindow.find(_title));
    }
    return *_macWindow;
}

}  // namespace kibbo
