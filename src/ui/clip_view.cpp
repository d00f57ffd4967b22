#include "ui/clip_view.h"

#include "core/start_trace.h"
#include "ui/region_scaler.h"

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QTimer>

#include <malloc.h>

#include <chrono>
#include <utility>

namespace kibbo::ui {
namespace {

// Painted by Qt or put on the X server, whichever comes first.
void markFirstFrame() {
    static bool first = true;
    if (std::exchange(first, false)) {
        startMark("first frame painted");
    }
}

}  // namespace

ClipView::ClipView(QtClipSurface& surface, QWidget* parent)
    : QWidget(parent), _surface(surface), _layer(X11ClipLayer::create()) {
    setObjectName("clipView");
    // Nothing is filled behind the frame: where it has no pixels the window is transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    if (_layer) {
        _layer->onExposed([this] {
            _layerStale = true;
            _present(_imageRect, Repaint::now);
        });
    }
    _surfaceSubscription =
        _surface.listen([this](QtClipSurface::Change change) { _surfaceChanged(change); });
    _follow(_surface.textureId());
}

ClipView::~ClipView() = default;

void ClipView::setDirectAllowed(bool allowed) {
    _directAllowed = allowed;
    if (!allowed) {
        _leaveDirect();
    }
}

void ClipView::_surfaceChanged(QtClipSurface::Change change) {
    switch (change) {
        case QtClipSurface::Change::texture:
            _follow(_surface.textureId());
            break;
        case QtClipSurface::Change::mirrored:
            _catchUp();
            _rescale(Repaint::later);
            break;
        case QtClipSurface::Change::frameWanted:
            _present(_imageRect.isEmpty() ? QRect(QPoint(), _targetSize()) : _imageRect,
                     Repaint::later);
            break;
    }
}

void ClipView::_follow(std::optional<std::int64_t> textureId) {
    _textureId = textureId;
    _frameSubscription = {};
    if (textureId) {
        _frameSubscription = _surface.registry().onFrame(*textureId, [this] { _frameSignalled(); });
    }
    // The previous texture's frame must not stay up while the new one has none.
    _frame.reset();
    _frameBehind = false;
    _kept.clear();
    _freedAfterKept = false;
    _frameSignalled();
}

void ClipView::_frameSignalled() {
    if (!isVisible()) {
        _framePending = true;  // a hidden view decodes nothing
    } else if (_showKept() || !_pull()) {
        return;  // shown from the kept frames, or no new frame: what is on show stays
    }
    // Painted at once rather than at Qt's next update request: one wake-up of the GUI
    // thread per frame instead of two.
    _rescale(Repaint::now);
}

bool ClipView::_pull() {
    _framePending = false;
    std::shared_ptr<seethru::TextureSource> source =
        _textureId ? _surface.registry().source(*_textureId) : nullptr;
    if (!source) {
        _frame.reset();  // not registered (yet), or unregistered: nothing to show
        _frameBehind = false;
        return true;
    }
    _sourceLoops = source->loops();
    seethru::PixelBufferRef frame = source->copyPixelBuffer();
    if (!frame) {
        // The frame cannot be had: the picture on show stays, and so does the source's hit
        // mask, which still answers for that picture. The buffer at hand may be an older
        // frame (the picture came from the kept frames since): it must not come back.
        return false;
    }
    _frame = std::move(frame);
    _frameBehind = false;
    return true;
}

bool ClipView::_showKept() {
    std::shared_ptr<seethru::TextureSource> source =
        _textureId ? _surface.registry().source(*_textureId) : nullptr;
    const std::optional<std::uint32_t> current =
        source ? source->currentFrameIndex() : std::nullopt;
    const QSize target = _targetSize();
    if (!current || target.isEmpty()) {
        return false;
    }
    // A plain copy: GCC 12 at -O3 thinks the optional's value may be unset further down.
    const std::uint32_t index = current.value_or(0);
    const ScaledFrom from{*_textureId, index, target, _surface.mirrored()};
    if (from == _scaledFrom) {
        return true;  // already on show
    }
    _kept.use(KeptFrames::Key{*_textureId, target, from.mirrored});
    // The source is told first: a frame it cannot follow is pulled instead.
    if (!_kept.contains(index) || !source->showKeptFrame(index)) {
        return false;
    }
    _sizeImage(target);
    const QRect old = _imageRect;
    const std::optional<QRect> rect = _kept.restore(index, _image);
    if (!rect) {
        return false;
    }
    _imageRect = *rect;
    _scaledFrom = from;
    _frameBehind = true;
    _kept.shown(index);
    _present(old, Repaint::now);
    if (!_freedAfterKept) {
        _freedAfterKept = true;
        // The clip's decoding has stopped: the buffers it freed (tens of megabytes, mostly
        // in the decoding thread's heap, which the allocator keeps) go back to the system.
        QTimer::singleShot(std::chrono::seconds(1), this, [] { ::malloc_trim(0); });
    }
    return true;
}

void ClipView::_catchUp() {
    if (!_frameBehind) {
        return;
    }
    if (isVisible()) {
        _pull();
    } else {
        _framePending = true;
    }
}

void ClipView::_sizeImage(QSize target) {
    if (_image.size() != target) {
        // Kept from frame to frame: each frame writes only its own rectangle. In memory
        // the server reads from, where it can show the frames itself.
        _image = _layer ? _layer->image(target) : QImage();
        _imageShared = !_image.isNull();
        if (!_imageShared) {
            _image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        }
        _layerStale = true;
    }
    _image.setDevicePixelRatio(devicePixelRatioF());
    if (_imageShared) {
        _layer->finishReads();  // the server may still be reading what is to be overwritten
    }
}

QSize ClipView::_targetSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void ClipView::_rescale(Repaint repaint) {
    if (_frameBehind) {
        // The picture on show came from the kept frames and the frame at hand is older; a
        // pull that could catch up failed. Keep the picture (the hit mask is its own) until
        // the next frame.
        return;
    }
    const QSize target = _targetSize();
    std::optional<ScaledFrom> from;
    if (_frame && _textureId && !target.isEmpty()) {
        from = ScaledFrom{*_textureId, _frame->frameIndex, target, _surface.mirrored()};
    }
    if (from == _scaledFrom) {
        return;  // the same frame at the same size: what is drawn stays right
    }
    const QRect old = _imageRect;
    _imageRect = QRect();
    if (from) {
        const QSize canvas(static_cast<int>(_frame->width), static_cast<int>(_frame->height));
        const seethru::CanvasRect& drawn = _frame->drawn;
        const QRect part =
            scaledRect(canvas, target,
                       QRect(static_cast<int>(drawn.x), static_cast<int>(drawn.y),
                             static_cast<int>(drawn.width), static_cast<int>(drawn.height)));
        if (!part.isEmpty()) {
            _sizeImage(target);
            _imageRect = from->mirrored ? mirroredRect(part, target.width()) : part;
            const CanvasPixels pixels{_frame->data, canvas,
                                      static_cast<qsizetype>(_frame->bytesPerRow)};
            const qsizetype stride = _image.bytesPerLine();
            uchar* at = _image.bits() + _imageRect.y() * stride + _imageRect.x() * 4;
            scaleRegion(pixels, target, part, from->mirrored, ScaledPixels{at, stride});
        }
        _kept.use(KeptFrames::Key{from->textureId, target, from->mirrored});
        if (_sourceLoops) {
            _kept.loops();
        }
        _kept.shown(from->frameIndex);
        if (_kept.wanted(from->frameIndex)) {
            _sizeImage(target);
            _kept.keep(from->frameIndex, _image, _imageRect);
        }
    }
    _scaledFrom = from;
    _present(old, repaint);
}

void ClipView::_present(const QRect& old, Repaint repaint) {
    if (!_direct()) {
        _repaint(old.united(_imageRect), repaint);
        return;
    }
    QRegion clear(std::exchange(_layerStale, false) ? QRect(QPoint(), _image.size()) : old);
    clear -= _imageRect;
    _surface.paintStarted();
    const bool put = _layer->put(_image, _imageRect, clear);
    _surface.paintFinished();
    if (!put) {
        _leaveDirect();
    } else if (!_imageRect.isEmpty()) {
        markFirstFrame();
    }
}

bool ClipView::_direct() {
    const bool wasShown = _imageShared && _layer->shown();
    if (!_imageShared || !_directAllowed || !isVisible() ||
        !_layer->show(window(), _deviceGeometry())) {  // false where it is not usable
        _leaveDirect();
        return false;
    }
    if (!wasShown) {
        _layerStale = true;
    }
    return true;
}

void ClipView::_leaveDirect() {
    if (_layer && _layer->shown()) {
        _layer->hide();
        update();  // Qt's picture under the layer was not kept up
    }
}

QRect ClipView::_deviceGeometry() const {
    const qreal ratio = devicePixelRatioF();
    const QPoint at = mapTo(window(), QPoint());
    return QRect(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), _targetSize());
}

void ClipView::_repaint(const QRect& deviceRect, Repaint repaint) {
    if (deviceRect.isEmpty()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QRect rect = ratio == 1.0
                           ? deviceRect
                           : QRectF(deviceRect.x() / ratio, deviceRect.y() / ratio,
                                    deviceRect.width() / ratio, deviceRect.height() / ratio)
                                 .toAlignedRect();
    if (repaint == Repaint::now && isVisible()) {
        QWidget::repaint(rect);
    } else {
        update(rect);
    }
}

void ClipView::paintEvent(QPaintEvent*) {
    _surface.paintStarted();
    if (!_imageRect.isEmpty()) {
        markFirstFrame();
        QPainter painter(this);
        // What lies below was just cleared (the window is translucent and nothing paints
        // under the clip): a plain copy gives what blending would, for less.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const qreal ratio = devicePixelRatioF();
        painter.drawImage(QPointF(_imageRect.x() / ratio, _imageRect.y() / ratio), _image,
                          QRectF(_imageRect));
    }
    _surface.paintFinished();
}

void ClipView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _catchUp();
    _rescale(Repaint::later);  // from the frame at hand: a new size needs no new decode
}

void ClipView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_framePending) {
        _pull();
    }
    _rescale(Repaint::later);
}

void ClipView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _leaveDirect();
}

void ClipView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (_layer && _layer->shown()) {
        _layer->show(window(), _deviceGeometry());
    }
}

}  // namespace kibbo::ui
