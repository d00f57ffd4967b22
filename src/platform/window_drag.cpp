/*
 * Runs one drag at a time, held as the promise in `_drag`. start() asks the window manager to move
 * the window and then polls for the button's release; if refused, it grabs the mouse and the event
 * filter moves the widget. Both routes end in _finish(), which reports the last position and
 * completes the future.
 */
#include "platform/window_drag.h"

#include "platform/x11.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace kibbo {
namespace {

constexpr int kPollMs = 16;
constexpr int kSettleMs = 150;

}  // namespace

bool anyPointerButtonDown() {
    return QGuiApplication::mouseButtons() != Qt::NoButton ||
           x11::pointerButtonDown() == std::optional<bool>(true);
}

WindowDrag::WindowDrag(QWidget& widget, std::function<void(QPoint)> moved,
                       std::function<bool()> buttonDown)
    : _widget(&widget), _moved(std::move(moved)), _buttonDown(std::move(buttonDown)) {
    _poll.setInterval(kPollMs);
    QObject::connect(&_poll, &QTimer::timeout, this, [this] {
        // An unknown button state also ends the drag, so it cannot poll forever when the server
        // gives no answer.
        if (x11::pointerButtonDown() != std::optional<bool>(true)) {
            _finish();
        }
    });
    widget.installEventFilter(this);
}

WindowDrag::~WindowDrag() {
    if (_drag) {
        _drag->complete();
    }
}

Future<void> WindowDrag::start() {
    if (!_widget || !_widget->isVisible() || !_buttonDown()) {
        return readyFuture();
    }
    if (_drag) {
        return _drag->future();
    }
    _drag.emplace();
    Future<void> done = _drag->future();
    QWindow* handle = _widget->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        _poll.start();
    } else {
        // No window manager to ask.
        _manual = true;
        // With the pointer at (130, 90) and the corner at (100, 50) the offset is (30, 40); a
        // pointer at (200, 100) then puts the corner at (170, 60).
        _offset = QCursor::pos() - _widget->frameGeometry().topLeft();
        _widget->grabMouse();
    }
    return done;
}

void WindowDrag::end() {
    if (_manual) {
        _endManual();
    } else {
        _finish();
    }
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (!_manual || watched != _widget) {
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        QPoint topLeft = QCursor::pos() - _offset;
        _widget->move(topLeft);
        if (_moved) {
            _moved(topLeft);
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        _endManual();
        return true;
    }
    return false;
}

void WindowDrag::_endManual() {
    if (_widget) {
        _widget->releaseMouse();
    }
    _manual = false;
    _finish();
}

// Harmless without a drag, as when end() is called on an idle window.
void WindowDrag::_finish() {
    _poll.stop();
    if (!_drag) {
        return;
    }
    if (_widget && _moved) {
        _moved(_widget->frameGeometry().topLeft());
    }
    // The promise is moved out and `_drag` cleared before completion, so code resumed by it sees
    // no drag and may start another.
    auto drag = std::move(*_drag);
    _drag.reset();
    drag.complete();
    // A window manager's last move may reach the widget just after the button came up:
    // its position is taken once more when that has settled.
    QTimer::singleShot(kSettleMs, this, [this] {
        // A new drag reports its own positions, so this late one is skipped.
        if (_widget && _moved && !_drag) {
            _moved(_widget->frameGeometry().topLeft());
        }
    });
}

}  // namespace kibbo
