#include "ui/library/picture_view.h"

#include "ui/library/paw.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kibbo::ui {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&pictureCache(), &PictureCache::loaded, this, [this](const QString& key) {
        if (!_path.isEmpty() && key == _requestFor().key()) {
            update();
        }
    });
}

void PictureView::setPicture(const QString& path, const Look& look) {
    _path = path;
    _look = look;
    update();
}

PictureRequest PictureView::_requestFor() const {
    const qreal ratio = devicePixelRatioF();
    QRectF box = QRectF(rect()).adjusted(_look.margin, _look.margin, -_look.margin, -_look.margin);
    if (_look.circle) {
        const qreal side = std::min(box.width(), box.height()) - 6;
        box = QRectF(0, 0, side, side);
    }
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
    QPainter p(this);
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
            p.setClipPath(inner);
            p.drawImage(target, image);
            return;
        }
        p.drawImage(target, picture.image);
    } else if (picture.state == Picture::State::unreadable && _look.paw.isValid()) {
        const qreal side = std::min(area.width(), area.height());
        drawPaw(p, area.center(), side * 0.42, _look.paw);
    }
}

}  // namespace kibbo::ui
