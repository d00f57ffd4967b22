/*
 * Draws two tiles with the same rounded shape: one shows a photo with a remove button, the other
 * is a dashed button. The photo is decoded, scaled and cropped in the constructor, so painting
 * only draws the kept image, or an icon when there is none. The dashed tile switches between a
 * stretching and a square form, and its size limits, size hint and painting all follow that one
 * flag.
 */
#include "ui/library/photo_tile.h"

#include "ui/library/library_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kibbo::ui {
namespace {

constexpr qreal kTileRadius = 16;
constexpr int kWideHeight = 160;

}  // namespace

PhotoTile::PhotoTile(const std::string& jpeg, bool failed, std::function<void()> remove,
                     QWidget* parent)
    : QWidget(parent), _failed(failed), _remove(new QToolButton(this)) {
    setFixedSize(kSide, kSide);
    QImage image;
    if (image.loadFromData(QByteArray::fromStdString(jpeg))) {
        const qreal ratio = devicePixelRatioF();
        // Counted in device pixels: at ratio 2 the side of 100 becomes 200, so the picture stays
        // sharp.
        const int side = qRound(kSide * ratio);
        _picture =
            image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The scaled picture covers the square, and the overhang is cut about equally on both
        // sides. At ratio 1 a 400 by 300 photo becomes 133 by 100 and loses 16 on the left.
        _picture = _picture.copy((_picture.width() - side) / 2, (_picture.height() - side) / 2,
                                 side, side);
        _picture.setDevicePixelRatio(ratio);
    }
    _remove->setText(LibraryTheme::icon("close"));
    _remove->setFont(LibraryTheme::iconFont(16));
    _remove->setToolTip(QString::fromUtf8("删除"));
    _remove->setAccessibleName(QString::fromUtf8("删除"));
    _remove->setCursor(Qt::PointingHandCursor);
    _remove->setFixedSize(24, 24);
    _remove->setStyleSheet(
        QString("QToolButton { color: white; background: %1; border: none; border-radius: 12px; }"
                "QToolButton:disabled { background: %2; }")
            .arg(cssColour(libraryTheme().scrim), cssColour(libraryTheme().scrimFaint)));
    // The button is 24 wide, so this leaves 4 to the right, as at the top.
    _remove->move(kSide - 28, 4);
    connect(_remove, &QToolButton::clicked, this, std::move(remove));
}

void PhotoTile::setBusy(bool busy) {
    _remove->setEnabled(!busy);
}

void PhotoTile::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset because the frame is centred on the path, so half its width falls outside.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = LibraryTheme::roundedPath(area, kTileRadius);
    p.fillPath(shape, t.beige);
    if (!_picture.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(rect(), _picture);
        // Ends the clip, which would otherwise cut away the outer half of the frame.
        p.restore();
    } else {
        p.setPen(t.muted);
        p.setFont(LibraryTheme::iconFont(36));
        p.drawText(rect(), Qt::AlignCenter, LibraryTheme::icon("image"));
    }
    p.setPen(_failed ? QPen(t.error, 2.5) : QPen(t.border, 1));
    p.drawPath(shape);
}

AddPhotoTile::AddPhotoTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromUtf8("点击上传照片"));
    // Makes Qt repaint on enter and leave, which the fill chosen by underMouse in paintEvent
    // needs.
    setAttribute(Qt::WA_Hover);
    setWide(true);
}

void AddPhotoTile::setWide(bool wide) {
    _wide = wide;
    if (wide) {
        // Undoes the fixed width of the square form; without this the tile could not stretch
        // again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(kWideHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedSize(PhotoTile::kSide, PhotoTile::kSide);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    updateGeometry();
    update();
}

QSize AddPhotoTile::sizeHint() const {
    return _wide ? QSize(300, kWideHeight) : QSize(PhotoTile::kSide, PhotoTile::kSide);
}

void AddPhotoTile::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before any drawing, so fill, dashes, icon and texts fade together.
        p.setOpacity(0.5);
    }
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = LibraryTheme::roundedPath(area, kTileRadius);
    p.fillPath(shape, underMouse() && isEnabled() ? t.beige : t.page);
    // Dashes 5 long with gaps of 5, in units of the 1.5 stroke.
    QPen dashed(t.brown, 1.5);
    dashed.setDashPattern({5 / 1.5, 5 / 1.5});
    p.setPen(dashed);
    p.drawPath(shape);
    p.setPen(t.brown);
    if (!_wide) {
        p.setFont(LibraryTheme::iconFont(32));
        p.drawText(rect(), Qt::AlignCenter, LibraryTheme::icon("add_a_photo"));
        return;
    }
    // The icon and both lines span 100 from here: at a height of 160 they run from 28 to 128.
    const int top = height() / 2 - 52;
    p.setFont(LibraryTheme::iconFont(40));
    p.drawText(QRect(0, top, width(), 46), Qt::AlignCenter, LibraryTheme::icon("add_a_photo"));
    p.setFont(t.font(15, QFont::DemiBold));
    p.setPen(t.ink);
    p.drawText(QRect(0, top + 52, width(), 24), Qt::AlignCenter, QString::fromUtf8("点击上传照片"));
    p.setFont(t.font(12));
    p.setPen(t.muted);
    p.drawText(QRect(0, top + 80, width(), 20), Qt::AlignCenter,
               QString::fromUtf8("最多 3 张正面清晰照片（JPG/PNG）"));
}

}  // namespace kibbo::ui
