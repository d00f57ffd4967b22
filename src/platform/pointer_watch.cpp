/*
 * Keeps the last pointer position seen in a window's native events and the time it was last
 * confirmed. Once attach() has found the native handle, eventFilter() records or drops positions,
 * checked() confirms or drops them, and position() answers while the record is young enough.
 */
#include "platform/pointer_watch.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include <utility>

namespace kibbo {

PointerWatch::PointerWatch(QWidget& window, Clock clock)
    : _window(&window), _clock(std::move(clock)) {}

void PointerWatch::attach() {
    QWindow* handle = _window ? _window->windowHandle() : nullptr;
    if (handle == nullptr || handle == _watched) {
        return;
    }
    // Moves the filter when the widget has a new native window, so the old one no longer feeds the
    // record.
    if (_watched) {
        _watched->removeEventFilter(this);
    }
    _watched = handle;
    handle->installEventFilter(this);
}

std::optional<QPoint> PointerWatch::position() const {
    // Strictly less: an age of 499 ms answers, exactly 500 ms does not.
    if (_position && _clock() - _at < kTrusted) {
        return _position;
    }
    return std::nullopt;
}

void PointerWatch::checked(QPoint position) {
    // Agreement only renews the time. A differing position is not adopted, since it may lie
    // outside the window.
    if (_position && *_position == position) {
        _at = _clock();
    } else {
        _position.reset();
    }
}

void PointerWatch::forget() {
    _position.reset();
}

void PointerWatch::_seen(QPoint position) {
    _position = position;
    _at = _clock();
}

bool PointerWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _watched) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Enter:
            _seen(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            _seen(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            forget();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kibbo
