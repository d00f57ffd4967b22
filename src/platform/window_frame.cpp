/*
 * Holds what one widget should look like and where it should be, and puts that back when showing
 * the window disturbs it. `_frame` stays empty until set() or moveTo(); from then on current()
 * answers with it instead of asking the widget. Flag changes meet in _applyFlags(), which picks a
 * way that does not hide a visible window.
 */
#include "platform/window_frame.h"

#include "platform/x11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kibbo {
namespace {

// Fractions are cut off: 300.9 becomes 300.
QSize qSize(Size size) {
    return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

}  // namespace

WindowFrame::WindowFrame(QWidget& widget) : _widget(&widget) {}

void WindowFrame::apply(const WindowOptions& options) {
    if (!_widget) {
        return;
    }
    _title = options.title;
    _widget->setWindowTitle(QString::fromStdString(options.title));
    Qt::WindowFlags flags = _widget->windowFlags() | Qt::Window;
    if (options.transparentBackground) {
        _widget->setAttribute(Qt::WA_TranslucentBackground);
        _widget->setAttribute(Qt::WA_NoSystemBackground);
    }
    if (options.hiddenTitleBar) {
        flags |= Qt::FramelessWindowHint;
    }
    if (options.skipTaskbar) {
        _skipTaskbar = true;
        flags |= Qt::Tool;
    }
    // The flags are gathered and applied in one go. The minimum size follows, since it bounds the
    // resize, and centring comes last because it needs the final size: 400x300 in an available
    // area of 1920x1040 at the origin lands at (760, 370).
    _applyFlags(flags);
    if (options.minimumSize) {
        _minimumSize = options.minimumSize;
        _widget->setMinimumSize(qSize(*options.minimumSize));
    }
    if (options.size) {
        _widget->resize(qSize(*options.size));
    }
    if (options.centred) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(), _widget->size());
            r.moveCenter(screen->availableGeometry().center());
            _widget->move(r.topLeft());
        }
    }
}

void WindowFrame::_applyFlags(Qt::WindowFlags flags) {
    if (!_widget || _widget->windowFlags() == flags) {
        return;
    }
    if (_widget->isVisible() && _widget->windowHandle() != nullptr) {
        // QWidget::setWindowFlags would re-create (and hide) a visible window.
        _widget->overrideWindowFlags(flags);
        // The override changes only the widget's own record, so the native window is told
        // separately.
        _widget->windowHandle()->setFlags(flags);
    } else {
        _widget->setWindowFlags(flags);
    }
}

void WindowFrame::setFrameless() {
    if (_widget) {
        _applyFlags(_widget->windowFlags() | Qt::FramelessWindowHint);
    }
}

void WindowFrame::setAlwaysOnTop(bool onTop) {
    if (_widget) {
        _applyFlags(_widget->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
    }
}

// A fixed size sets both minimum and maximum to the current size, so both must be lifted again,
// the minimum back to the one from the options or to zero.
void WindowFrame::setResizable(bool resizable) {
    if (!_widget) {
        return;
    }
    if (resizable) {
        _widget->setMinimumSize(_minimumSize ? qSize(*_minimumSize) : QSize(0, 0));
        _widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        _widget->setFixedSize(_widget->size());
    }
}

QRect WindowFrame::current() const {
    if (_frame) {
        return *_frame;
    }
    return _widget ? _widget->frameGeometry() : QRect();
}

void WindowFrame::set(QRect frame) {
    _frame = frame;
    if (_widget) {
        _widget->move(frame.topLeft());
        _widget->resize(frame.size());
    }
}

// Without a stored frame the widget's own size is taken, and the result becomes the stored frame.
void WindowFrame::moveTo(QPoint topLeft) {
    set(QRect(topLeft, current().size()));
}

void WindowFrame::followMove(QPoint topLeft) {
    if (_frame) {
        _frame->moveTopLeft(topLeft);
    }
}

void WindowFrame::onShowEvent() {
    if (_skipTaskbar && _widget) {
        x11::addSkipTaskbarStates(_widget);
    }
}

void WindowFrame::reapplyAfterShow() {
    if (!_frame || !_widget) {
        return;
    }
    _widget->move(_frame->topLeft());
    QTimer::singleShot(0, _widget, [this] {
        // The frame is read when the timer fires, so a newer one set meanwhile wins.
        if (_frame && _widget && _widget->isVisible()) {
            _widget->move(_frame->topLeft());
        }
    });
}

}  // namespace kibbo
