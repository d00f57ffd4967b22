/*
 * Shows one picture from the cache, composed with its clip, background and rim into a pixmap that
 * later paints reuse. setPicture drops that pixmap when the path or look differs, and a paint
 * composes it again when the size or the picture's state has changed. While a read is running only
 * the background is drawn; the loaded signal for the matching key then causes the repaint that
 * picks the picture up.
 */
#include "ui/library/picture_view.h"

#include "ui/library/paw.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kibbo::ui {
namespace {

bool sameLook(const PictureView::Look& a, const PictureView::Look& b) {
    return a.fit == b.fit && a.decodeWidth == b.decodeWidth && a.radius == b.radius &&
           a.roundBottom == b.roundBottom && a.circle == b.circle && a.margin == b.margin &&
           a.background == b.background && a.paw == b.paw && a.opacity == b.opacity;
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&pictureCache(), &PictureCache::loaded, this, [this](const QString& key) {
        // The signal tells of every finished read. Comparing with the key for the present size
        // skips other pictures and results for a size this view no longer has.
        if (!_path.isEmpty() && key == _requestFor().key()) {
            update();
        }
    });
}

void PictureView::setPicture(const QString& path, const Look& look) {
    // Setting the same picture again keeps the pixmap and causes no repaint.
    if (path == _path && !_composed.isNull() && sameLook(look, _look)) {
        return;
    }
    _path = path;
    _look = look;
    _composed = QPixmap();
    update();
}

PictureRequest PictureView::_requestFor() const {
    const qreal ratio = devicePixelRatioF();
    QRectF box = QRectF(rect()).adjusted(_look.margin, _look.margin, -_look.margin, -_look.margin);
    if (_look.circle) {
        // Leaves 3 on each side for the white rim that _compose draws: a box of 60 gives a picture
        // of 54.
        const qreal side = std::min(box.width(), box.height()) - 6;
        box = QRectF(0, 0, side, side);
    }
    // Rounded up so that a fractional ratio does not leave the picture short: 101 at ratio 1.25 is
    // 126.25, so 127 pixels are asked for.
    const QSize pixels(static_cast<int>(std::ceil(box.width() * ratio)),
                       static_cast<int>(std::ceil(box.height() * ratio)));
    return {_path, pixels, _look.circle ? PictureFit::fill : _look.fit, _look.decodeWidth};
}

bool PictureView::showsPicture() const {
    if (_path.isEmpty()) {
        return false;
    }
    return pictureCache().request(_requestFor()).state == Picture::State::ready;
}

void PictureView::paintEvent(QPaintEvent*) {
    // Clipping to rounded corners costs more than the picture itself: the composed
    // photo is kept and only drawn again when its size, picture or state changes.
    Picture::State state = Picture::State::unreadable;
    if (!_path.isEmpty()) {
        // This also starts the read when the picture is not held yet. The state is compared below,
        // so a picture that has become ready replaces the pixmap composed while it was loading.
        state = pictureCache().request(_requestFor()).state;
    }
    const qreal ratio = devicePixelRatioF();
    if (_composed.isNull() || _composed.size() != size() * ratio || _composedState != state) {
        _composed = QPixmap(size() * ratio);
        // With the ratio set, _compose can paint in widget coordinates.
        _composed.setDevicePixelRatio(ratio);
        _composed.fill(Qt::transparent);
        QPainter compose(&_composed);
        _compose(compose);
        _composedState = state;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _composed);
}

void PictureView::_compose(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();

    QPainterPath clip;
    if (_look.circle) {
        const qreal side = std::min(area.width(), area.height());
        clip.addEllipse(QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    } else if (_look.roundBottom) {
        clip.addRoundedRect(area, _look.radius, _look.radius);
    } else {
        // Round on top only: a rounded rectangle joined with a plain lower half.
        clip.addRoundedRect(area, _look.radius, _look.radius);
        QPainterPath lower;
        lower.addRect(area.adjusted(0, area.height() / 2, 0, 0));
        clip = clip.united(lower);
    }
    p.setClipPath(clip);
    p.setOpacity(_look.opacity);
    if (_look.background.isValid()) {
        p.fillRect(area, _look.background);
    }

    Picture picture;
    if (!_path.isEmpty()) {
        picture = pictureCache().request(_requestFor());
    } else {
        picture.state = Picture::State::unreadable;
    }
    if (picture.state == Picture::State::ready) {
        // The image is sized in device pixels, so it is divided back to widget units before
        // centring.
        const QSizeF logical = QSizeF(picture.image.size()) / devicePixelRatioF();
        QRectF target(QPointF(0, 0), logical);
        target.moveCenter(area.center());
        if (_look.circle) {
            QImage image = picture.image;
            image.setDevicePixelRatio(devicePixelRatioF());
            QPainterPath inner;
            inner.addEllipse(target);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(target.adjusted(-3, -3, 3, 3));
            // Replaces the outer clip, so the picture stays inside the rim just drawn.
            p.setClipPath(inner);
            p.drawImage(target, image);
            return;
        }
        p.drawImage(target, picture.image);
    } else if (picture.state == Picture::State::unreadable && _look.paw.isValid()) {
        // Reached for an empty path or an unreadable picture but not while loading, so no paw
        // shows ahead of a picture still being read.
        const qreal side = std::min(area.width(), area.height());
        drawPaw(p, area.center(), side * 0.42, _look.paw);
    }
}

}  // namespace kibbo::ui
