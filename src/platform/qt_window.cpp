/*
 * Drives one top-level Qt widget. A private widget subclass turns Qt's close, show, resize, state
 * and activation events into callbacks, and the facility answers them by notifying listeners,
 * updating its state or sending the X11 input region again. Position, size and flags go through
 * `_frame`; `_drag` moves the window with the pointer and reports positions back to `_frame`. Most
 * methods finish at once and return a completed future, while waitUntilReadyToShow() and
 * startDragging() may complete later. destroy() hides the widget and posts the callback; the
 * destructor deletes it.
 */
#include "platform/qt_window.h"

#include "core/async/unawaited.h"
#include "platform/x11.h"

#include <QCloseEvent>
#include <QCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace kibbo {
namespace {

// The top-level widget: tells the facility what happens to it and holds the root view
// as its only child.
class EngineWindowWidget final : public QWidget {
  public:
    // The callbacks are called without a null check, so all five must be set.
    struct Events {
        std::function<void()> closeRequested;
        std::function<void()> shown;
        std::function<void()> resized;
        std::function<void()> stateChanged;
        std::function<void()> activationChanged;
    };

    explicit EngineWindowWidget(Events events) : _events(std::move(events)) {
        // Keeps Qt from counting this window when it decides whether the last window has closed
        // and the application should quit.
        setAttribute(Qt::WA_QuitOnClose, false);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // The facility decides: a prevented close only raises the event.
        event->ignore();
        _events.closeRequested();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        _events.shown();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            _events.stateChanged();
        } else if (event->type() == QEvent::ActivationChange) {
            _events.activationChanged();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        _events.resized();
    }

  private:
    Events _events;
};

}  // namespace

// The widget comes first because `_frame`, `_drag` and `_shape` are built on it. The drag reports
// its positions to `_frame`, so a frame that was set follows the user's move instead of pulling
// the window back at the next show.
QtWindow::QtWindow(std::function<void()> onDestroyed)
    : _widget(new EngineWindowWidget({
          .closeRequested = [this] { _onClose(); },
          .shown = [this] { _onShow(); },
          .resized = [this] { _onResize(); },
          .stateChanged = [this] { _onStateChange(); },
          .activationChanged = [this] { _onActivation(); },
      })),
      _frame(*_widget),
      _drag(*_widget, [this](QPoint topLeft) { _frame.followMove(topLeft); }),
      _shape(*_widget),
      _onDestroyed(std::move(onDestroyed)) {}

// The widget is deleted while the members still exist. Their QPointers turn null, so none of them
// touches a dead widget in its own destructor. The root view goes too, as a child.
QtWindow::~QtWindow() {
    delete _widget.data();
}

Future<void> QtWindow::initialise() {
    return readyFuture();
}

// The options are applied before `ready` is awaited, so the callback finds title, flags and size
// in place. The parameters are taken by value and live in the coroutine frame, which keeps them
// valid across the co_await.
Future<void> QtWindow::waitUntilReadyToShow(WindowOptions options,
                                            std::function<Future<void>()> ready) {
    if (!_destroyed) {
        _frame.apply(options);
    }
    if (ready) {
        co_await ready();
    }
    _ready.complete();
}

Future<void> QtWindow::setFrameless() {
    _frame.setFrameless();
    return readyFuture();
}

Future<void> QtWindow::setAlwaysOnTop(bool onTop) {
    _frame.setAlwaysOnTop(onTop);
    return readyFuture();
}

Future<void> QtWindow::setHasShadow(bool) {
    // X11 window managers draw no shadow of their own for frameless windows.
    return readyFuture();
}

Future<void> QtWindow::setResizable(bool resizable) {
    _frame.setResizable(resizable);
    return readyFuture();
}

Future<void> QtWindow::setPreventClose(bool prevent) {
    _preventClose = prevent;
    return readyFuture();
}

// Does nothing after destroy(), so a late request cannot bring the window back.
Future<void> QtWindow::show() {
    if (_widget && !_destroyed) {
        _widget->show();
        _frame.reapplyAfterShow();
    }
    return readyFuture();
}

Future<void> QtWindow::hide() {
    if (_widget) {
        _widget->hide();
    }
    return readyFuture();
}

Future<void> QtWindow::focus() {
    if (_widget && !_destroyed) {
        _widget->raise();
        _widget->activateWindow();
    }
    return readyFuture();
}

Future<bool> QtWindow::isVisible() {
    return readyFuture(_widget && _widget->isVisible());
}

QRect QtWindow::currentFrame() const {
    return _frame.current();
}

// Both routes give coordinates relative to the window. The fallback subtracts the corner from the
// global position: a pointer at (130, 90) over a frame at (100, 50) gives (30, 40). Outside the
// window the result may be negative or exceed the size.
QPoint QtWindow::cursorInWindow() {
    if (const std::optional<QPoint> answered = _pointer.next(_widget)) {
        return *answered;
    }
    return QCursor::pos() - currentFrame().topLeft();
}

Future<Rect> QtWindow::frame() {
    QRect r = currentFrame();
    return readyFuture(Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
}

// Takes ownership of `content`, even when the widget is gone. The previous view is deleted first,
// which also takes it out of the layout, so pass a new view, not the one already mounted. The
// layout is made once, without margins, so that the view fills the window.
void QtWindow::setContent(QWidget* content) {
    if (!_widget) {
        delete content;
        return;
    }
    delete _content.data();
    _content = content;
    if (_widget->layout() == nullptr) {
        auto* layout = new QVBoxLayout(_widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    _widget->layout()->addWidget(content);
    _shape.setContent(content);
}

void QtWindow::moveTo(QPoint topLeft) {
    _frame.moveTo(topLeft);
}

void QtWindow::setFrame(QRect frame) {
    _frame.set(frame);
}

// The move comes first so that the frame is stored by the time show() puts it back.
void QtWindow::showAt(QPoint topLeft) {
    moveTo(topLeft);
    unawaited(show(), "kibbo.windows", "showing a window failed: ");
}

// Without X11 the stored wish stays unchanged. Otherwise it is remembered here, and _onShow()
// applies it if the native window does not exist yet.
bool QtWindow::setIgnoresMouse(bool ignore) {
    if (x11::connection() == nullptr) {
        return false;
    }
    _ignoresMouse = ignore;
    // Asking for the window's id would create the native window early, before options such as
    // translucency could take effect.
    if (_widget && _widget->testAttribute(Qt::WA_WState_Created)) {
        return x11::setInputPassThrough(_widget, ignore);
    }
    return true;  // applied when the window is shown
}

void QtWindow::_onShow() {
    _frame.onShowEvent();
    if (_ignoresMouse) {
        x11::setInputPassThrough(_widget, true);
        // The show event comes before Qt maps the window, and mapping it again after a hide
        // gives it back a whole input region: the empty one goes on again once it has.
        QTimer::singleShot(0, _widget, [this] {
            // The wish or the visibility may have changed before the timer fires, so both are
            // checked again. With the widget as context object, the timer is dropped if the widget
            // is deleted.
            if (_ignoresMouse && _widget && _widget->isVisible()) {
                x11::setInputPassThrough(_widget, true);
            }
        });
    }
}

void QtWindow::_onResize() {
    // The input region is a rectangle list: a window that takes the mouse needs its new
    // size; an empty one stays empty.
    if (_ignoresMouse) {
        x11::setInputPassThrough(_widget, true);
    }
}

// Listeners are notified even when closing is prevented; the flag only decides whether destroy()
// follows.
void QtWindow::_onClose() {
    _emit(WindowEvent::close);
    if (!_preventClose) {
        unawaited(destroy(), "kibbo.windows", "destroying a window failed: ");
    }
}

// Qt reports other state changes here too, such as maximising. Only a flip of the minimised bit is
// passed on: false to true emits minimise, true to false emits restore, and maximising a normal
// window emits nothing.
void QtWindow::_onStateChange() {
    if (!_widget) {
        return;
    }
    bool minimised = _widget->windowState() & Qt::WindowMinimized;
    if (minimised == _minimised) {
        return;
    }
    _minimised = minimised;
    _emit(minimised ? WindowEvent::minimise : WindowEvent::restore);
}

// Qt sends this event both when activation is gained and when it is lost; only the gain is
// reported.
void QtWindow::_onActivation() {
    if (_widget && _widget->isActiveWindow()) {
        _emit(WindowEvent::focus);
    }
}

void QtWindow::_emit(WindowEvent event) {
    _listeners.notify(event);
}

Subscription QtWindow::listen(std::function<void(WindowEvent)> listener) {
    return _listeners.add(std::move(listener));
}

Future<void> QtWindow::startDragging() {
    if (_destroyed) {
        return readyFuture();
    }
    return _drag.start();
}

// The flag is set first, so a repeated call returns early. The drag ends before the widget is
// hidden, which completes its future. The callback is copied and posted, not called, so an owner
// may delete this window from it while no method of the window is still running.
Future<void> QtWindow::destroy() {
    if (_destroyed) {
        return readyFuture();
    }
    _destroyed = true;
    _drag.end();
    if (_widget) {
        _widget->hide();
    }
    if (_onDestroyed) {
        Loop::current().post([callback = _onDestroyed] { callback(); });
    }
    return readyFuture();
}

}  // namespace kibbo
