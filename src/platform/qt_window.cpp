#include "platform/qt_window.h"

#include "platform/x11.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <chrono>

namespace kibbo {
namespace {

constexpr int kDragPollMs = 16;
// Reshaping from alpha costs a render of the view: at most ten times a second.
constexpr int kShapeDelayMs = 100;
// Whether a compositor runs is asked of the X server again after this long: compositors
// come and go rarely, and asking on every frame of a playing clip costs a round trip.
constexpr qint64 kCompositorRecheckMs = 5000;

}  // namespace

EngineWindowWidget::EngineWindowWidget(QtWindow& owner) : QWidget(nullptr), _owner(owner) {
    setAttribute(Qt::WA_QuitOnClose, false);
}

void EngineWindowWidget::closeEvent(QCloseEvent* event) {
    // The facility decides: a prevented close only raises the event.
    event->ignore();
    _owner._onClose();
}

void EngineWindowWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _owner._onShow();
}

void EngineWindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        _owner._onStateChange(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    } else if (event->type() == QEvent::ActivationChange) {
        _owner._onActivation();
    }
}

void EngineWindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _owner._onResize();
}

void EngineWindowWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_owner._onManualDragMove()) {
        QWidget::mouseMoveEvent(event);
    }
}

void EngineWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (_owner._manualDrag) {
        _owner._endManualDrag();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool EngineWindowWidget::eventFilter(QObject* watched, QEvent* event) {
    // Every paint of the view may change its alpha (a clip's new frame); the paint of the
    // shape's own render does not.
    if ((event->type() == QEvent::Paint && !_owner._renderingShape) ||
        event->type() == QEvent::Resize) {
        _owner._scheduleShapeUpdate();
    }
    return QWidget::eventFilter(watched, event);
}

QtWindow::QtWindow(std::function<void()> onDestroyed)
    : _widget(new EngineWindowWidget(*this)), _onDestroyed(std::move(onDestroyed)) {
    _shapeTimer = new QTimer(_widget);
    _shapeTimer->setSingleShot(true);
    _shapeTimer->setInterval(kShapeDelayMs);
    QObject::connect(_shapeTimer, &QTimer::timeout, _widget, [this] { _updateShapeFromAlpha(); });
    _dragPoll = new QTimer(_widget);
    _dragPoll->setInterval(kDragPollMs);
    QObject::connect(_dragPoll, &QTimer::timeout, _widget, [this] {
        if (x11::pointerButtonDown() != std::optional<bool>(true)) {
            _finishDrag();
        }
    });
}

QtWindow::~QtWindow() {
    if (_drag) {
        _drag->complete();
    }
    delete _widget.data();
}

Future<void> QtWindow::initialise() {
    return readyFuture();
}

Future<void> QtWindow::waitUntilReadyToShow(WindowOptions options,
                                            std::function<Future<void>()> ready) {
    if (_widget && !_destroyed) {
        _title = options.title;
        _widget->setWindowTitle(QString::fromStdString(options.title));
        Qt::WindowFlags flags = _widget->windowFlags() | Qt::Window;
        if (options.transparentBackground) {
            // Only takes effect before the native window exists (it needs an alpha visual).
            _transparent = true;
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
        _applyFlags(flags);
        if (options.minimumSize) {
            _minimumSize = options.minimumSize;
            _widget->setMinimumSize(static_cast<int>(options.minimumSize->width),
                                    static_cast<int>(options.minimumSize->height));
        }
        if (options.size) {
            _widget->resize(static_cast<int>(options.size->width),
                            static_cast<int>(options.size->height));
        }
        if (options.centred) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect area = screen->availableGeometry();
                QRect r(QPoint(), _widget->size());
                r.moveCenter(area.center());
                _widget->move(r.topLeft());
            }
        }
    }
    if (ready) {
        co_await ready();
    }
    _ready.complete();
}

void QtWindow::_applyFlags(Qt::WindowFlags flags) {
    if (!_widget || _widget->windowFlags() == flags) {
        return;
    }
    if (_widget->isVisible() && _widget->windowHandle() != nullptr) {
        // QWidget::setWindowFlags would re-create (and hide) a visible window.
        _widget->overrideWindowFlags(flags);
        _widget->windowHandle()->setFlags(flags);
    } else {
        _widget->setWindowFlags(flags);
    }
}

Future<void> QtWindow::setFrameless() {
    if (_widget) {
        _applyFlags(_widget->windowFlags() | Qt::FramelessWindowHint);
    }
    return readyFuture();
}

Future<void> QtWindow::setAlwaysOnTop(bool onTop) {
    if (_widget) {
        _applyFlags(_widget->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
    }
    return readyFuture();
}

Future<void> QtWindow::setHasShadow(bool) {
    // X11 window managers draw no shadow of their own for frameless windows.
    return readyFuture();
}

Future<void> QtWindow::setResizable(bool resizable) {
    if (_widget) {
        if (resizable) {
            QSize minimum = _minimumSize ? QSize(static_cast<int>(_minimumSize->width),
                                                 static_cast<int>(_minimumSize->height))
                                         : QSize(0, 0);
            _widget->setMinimumSize(minimum);
            _widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            _widget->setFixedSize(_widget->size());
        }
    }
    return readyFuture();
}

Future<void> QtWindow::setPreventClose(bool prevent) {
    _preventClose = prevent;
    return readyFuture();
}

Future<void> QtWindow::show() {
    if (_widget && !_destroyed) {
        _widget->show();
        _reapplyFrameAfterShow();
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
    if (_frame) {
        return *_frame;
    }
    return _widget ? _widget->frameGeometry() : QRect();
}

Future<Rect> QtWindow::frame() {
    QRect r = currentFrame();
    return readyFuture(Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
}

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
    content->installEventFilter(_widget);
    _scheduleShapeUpdate();
}

void QtWindow::moveTo(QPoint topLeft) {
    setFrame(QRect(topLeft, currentFrame().size()));
}

void QtWindow::setFrame(QRect frame) {
    _frame = frame;
    if (_widget) {
        _widget->move(frame.topLeft());
        _widget->resize(frame.size());
    }
}

void QtWindow::showAt(QPoint topLeft) {
    moveTo(topLeft);
    show();
}

void QtWindow::_reapplyFrameAfterShow() {
    // Some window managers place a window at (0, 0) just after mapping it: the frame
    // the behaviour set wins, now and once more when the mapping has settled.
    if (!_frame || !_widget) {
        return;
    }
    _widget->move(_frame->topLeft());
    QTimer::singleShot(0, _widget, [this] {
        if (_frame && _widget && _widget->isVisible()) {
            _widget->move(_frame->topLeft());
        }
    });
}

bool QtWindow::setIgnoresMouse(bool ignore) {
    if (x11::connection() == nullptr) {
        return false;
    }
    _ignoresMouse = ignore;
    if (_widget && _widget->testAttribute(Qt::WA_WState_Created)) {
        return x11::setInputPassThrough(_widget, ignore);
    }
    return true;  // applied when the window is shown
}

void QtWindow::_onShow() {
    if (_skipTaskbar) {
        x11::addSkipTaskbarStates(_widget);
    }
    if (_ignoresMouse) {
        x11::setInputPassThrough(_widget, true);
    }
    _scheduleShapeUpdate();
}

void QtWindow::_onResize() {
    // The input region is a rectangle list: a window that takes the mouse needs its new
    // size; an empty one stays empty.
    if (_ignoresMouse) {
        x11::setInputPassThrough(_widget, true);
    }
}

void QtWindow::_onClose() {
    _emit(WindowEvent::close);
    if (!_preventClose) {
        destroy();
    }
}

void QtWindow::_onStateChange(Qt::WindowStates) {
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

void QtWindow::_onActivation() {
    if (_widget && _widget->isActiveWindow()) {
        _emit(WindowEvent::focus);
    }
}

void QtWindow::_emit(WindowEvent event) {
    auto listeners = _listeners;  // a listener may unsubscribe itself
    for (auto& [id, listener] : listeners) {
        if (_listeners.contains(id)) {
            listener(event);
        }
    }
}

Subscription QtWindow::listen(std::function<void(WindowEvent)> listener) {
    int id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    return Subscription([this, id] { _listeners.erase(id); });
}

Future<void> QtWindow::startDragging() {
    if (!_widget || _destroyed || !_widget->isVisible()) {
        return readyFuture();
    }
    bool buttonDown = QGuiApplication::mouseButtons() != Qt::NoButton ||
                      x11::pointerButtonDown() == std::optional<bool>(true);
    if (!buttonDown) {
        return readyFuture();
    }
    if (_drag) {
        return _drag->future();
    }
    _drag.emplace();
    Future<void> done = _drag->future();
    QWindow* handle = _widget->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        // The window manager moves the window and keeps the pointer; the drag ends when
        // the server reports no button down.
        _dragPoll->start();
    } else {
        // No window manager to ask: follow the pointer ourselves.
        _manualDrag = true;
        _dragOffset = QCursor::pos() - _widget->frameGeometry().topLeft();
        _widget->grabMouse();
    }
    return done;
}

bool QtWindow::_onManualDragMove() {
    if (!_manualDrag || !_widget) {
        return false;
    }
    QPoint topLeft = QCursor::pos() - _dragOffset;
    _widget->move(topLeft);
    if (_frame) {
        _frame->moveTopLeft(topLeft);
    }
    return true;
}

void QtWindow::_endManualDrag() {
    if (_widget) {
        _widget->releaseMouse();
    }
    _manualDrag = false;
    _finishDrag();
}

void QtWindow::_finishDrag() {
    _dragPoll->stop();
    if (_widget && _frame) {
        _frame = QRect(_widget->frameGeometry().topLeft(), _frame->size());
    }
    if (_drag) {
        auto drag = std::move(*_drag);
        _drag.reset();
        drag.complete();
    }
}

Future<void> QtWindow::destroy() {
    if (_destroyed) {
        return readyFuture();
    }
    _destroyed = true;
    if (_manualDrag) {
        _endManualDrag();
    }
    _finishDrag();
    if (_widget) {
        _widget->hide();
    }
    if (_onDestroyed) {
        Loop::current().post([callback = _onDestroyed] { callback(); });
    }
    return readyFuture();
}

void QtWindow::_scheduleShapeUpdate() {
    if (!_transparent || !_widget || !_widget->isVisible() || _shapeTimer->isActive() ||
        x11::connection() == nullptr) {
        return;
    }
    // With a compositor the alpha shows as it is: nothing to do unless a shape set before
    // one started is to be taken off.
    if (_compositorRunning() && !_shaped) {
        return;
    }
    _shapeTimer->start();
}

bool QtWindow::_compositorRunning() {
    if (!_compositorAsked.isValid() || _compositorAsked.elapsed() >= kCompositorRecheckMs) {
        _compositor = x11::compositorRunning();
        _compositorAsked.start();
    }
    return _compositor;
}

void QtWindow::_updateShapeFromAlpha() {
    if (!_widget || !_widget->isVisible()) {
        return;
    }
    _compositorAsked.invalidate();  // asked anew: this runs at most ten times a second
    if (_compositorRunning()) {
        if (_shaped) {
            x11::resetBoundingShape(_widget);
            _shaped = false;
            _shape = QRegion();
        }
        return;
    }
    // Without a compositor transparent pixels would show black: cut the window to the
    // pixels the view draws.
    QImage image(_widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (_content) {
        _renderingShape = true;
        _content->render(&image, _content->pos(), QRegion(), QWidget::DrawChildren);
        _renderingShape = false;
    }
    QRegion region(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    if (region != _shape || !_shaped) {
        _shape = region;
        _shaped = x11::setBoundingShape(_widget, region);
    }
}

}  // namespace kibbo
