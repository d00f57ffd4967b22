#include "platform/alpha_window_shape.h"

#include "platform/x11.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>

#include <optional>

namespace kibbo {
namespace {

// Whether a compositor runs is asked of the X server again after this long: compositors
// come and go rarely, and asking on every frame of a playing clip costs a round trip.
constexpr qint64 kCompositorRecheckMs = 5000;

class X11ShapeServer final : public ShapeServer {
  public:
    bool canShape() const override {
        // Asked on every paint of a playing clip; the display connection lasts as long as
        // the application, and finding it is not free.
        if (!_canShape) {
            _canShape = x11::connection() != nullptr;
        }
        return *_canShape;
    }
    bool compositorRunning() override { return x11::compositorRunning(); }
    bool setShape(QWidget* window, const QRegion& region) override {
        return x11::setBoundingShape(window, region);
    }
    bool resetShape(QWidget* window) override { return x11::resetBoundingShape(window); }

  private:
    mutable std::optional<bool> _canShape;
};

}  // namespace

std::unique_ptr<ShapeServer> x11ShapeServer() {
    return std::make_unique<X11ShapeServer>();
}

AlphaWindowShape::AlphaWindowShape(QWidget& window, std::unique_ptr<ShapeServer> server,
                                   std::chrono::milliseconds delay)
    : _window(&window), _server(std::move(server)) {
    _timer.setSingleShot(true);
    _timer.setInterval(delay);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _update(); });
    window.installEventFilter(this);
}

void AlphaWindowShape::setContent(QWidget* content) {
    if (_content) {
        _content->removeEventFilter(this);
    }
    _content = content;
    if (content != nullptr) {
        content->installEventFilter(this);
    }
    _schedule();
}

bool AlphaWindowShape::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        if (event->type() == QEvent::Show) {
            _schedule();
        }
    } else if (watched == _content) {
        // Every paint of the content may change its alpha (a clip's new frame); the paint
        // of the shape's own render does not.
        if ((event->type() == QEvent::Paint && !_rendering) || event->type() == QEvent::Resize) {
            _schedule();
        }
    }
    return false;
}

void AlphaWindowShape::_schedule() {
    if (!_window || !_window->testAttribute(Qt::WA_TranslucentBackground) ||
        !_window->isVisible() || _timer.isActive() || !_server->canShape()) {
        return;
    }
    // With a compositor the alpha shows as it is: nothing to do unless a shape set before
    // one started is to be taken off.
    if (_compositorRunning() && !_shaped) {
        return;
    }
    _timer.start();
}

bool AlphaWindowShape::_compositorRunning() {
    if (!_compositorAsked.isValid() || _compositorAsked.elapsed() >= kCompositorRecheckMs) {
        _compositor = _server->compositorRunning();
        _compositorAsked.start();
    }
    return _compositor;
}

void AlphaWindowShape::_update() {
    if (!_window || !_window->isVisible()) {
        return;
    }
    _compositorAsked.invalidate();  // asked anew: this runs at most once per delay
    if (_compositorRunning()) {
        if (_shaped) {
            _server->resetShape(_window);
            _shaped = false;
            _shape = QRegion();
        }
        return;
    }
    QImage image(_window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (_content) {
        _rendering = true;
        _content->render(&image, _content->pos(), QRegion(), QWidget::DrawChildren);
        _rendering = false;
    }
    QRegion region(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
    if (region != _shape || !_shaped) {
        _shape = region;
        _shaped = _server->setShape(_window, region);
    }
}

}  // namespace kibbo
