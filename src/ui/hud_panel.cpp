/*
 * Draws the HUD panel from the screen's current view and turns pointer and button events back into
 * calls on that screen. Each change of the view, and each resize, recomputes one layout that both
 * the child buttons and the paint code read, so the layout must be renewed before either uses it.
 * Buttons are child widgets that paint themselves; the background, header and stat bars are
 * painted here. The cover picture is read lazily at the first paint that needs it, then cached as
 * a round avatar until its path changes. Without a view nothing is painted and no button remains
 * visible.
 */
#include "ui/hud_panel.h"

#include "app/hud_window/hud_screen.h"
#include "domain/hud_layout.h"
#include "ui/hud_button.h"
#include "ui/hud_style.h"
#include "ui/material_icons.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kibbo::ui {

using namespace hud_style;

namespace {

// A cover is kept no larger than this (it shows at 44 px, 88 px at ratio 2).
constexpr int kCoverKeep = 176;

// The fonts are shared by measuring and painting: badgeWidthFor() measures with the same badge and
// count fonts that _paintHeader() draws with, so a change here moves both together.
QFont nameFont() {
    return textFont(16, QFont::Bold);
}
QFont statusFont() {
    return textFont(12);
}
QFont badgeFont() {
    return textFont(12, QFont::Medium);
}
QFont countFont() {
    return textFont(11);
}
QFont statLabelFont() {
    return textFont(12);
}
QFont statValueFont() {
    return textFont(12, QFont::Bold);
}

QString daysText(std::int64_t days) {
    return QString::fromUtf8("陪伴 %1 天").arg(days);
}
QString countText(std::int64_t count) {
    return QString::fromUtf8("今日互动 %1 次").arg(count);
}

// The padding enters both the measured column width and the painted pill; the two must agree or
// the pill would not fit its column.
constexpr qreal kBadgePadding = 8;
constexpr qreal kBadgeHeight = 22;

// The badge column's width: the pill around the days, or the count below it.
qreal badgeWidthFor(const HudView& view) {
    const qreal pill =
        QFontMetricsF(badgeFont()).horizontalAdvance(daysText(view.companionDays())) +
        2 * kBadgePadding;
    const qreal count =
        QFontMetricsF(countFont()).horizontalAdvance(countText(view.todayInteractions()));
    return std::max(pill, count);
}

// The file as an image no larger than it shows, or null when it cannot be read.
QImage readCover(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file. The size read below is the one before that turn,
    // which does no harm because the bounding box is square.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while decoding avoids holding a huge picture. The shorter side becomes 176, as the
    // avatar later cuts out the middle square: 1000 x 500 is read as 352 x 176. When the format
    // cannot tell its size beforehand, the picture is read at full size.
    if (size.isValid() && (size.width() > kCoverKeep || size.height() > kCoverKeep)) {
        reader.setScaledSize(size.scaled(kCoverKeep, kCoverKeep, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

HudPanel::HudPanel(HudScreen& screen, QWidget* parent) : QWidget(parent), _screen(screen) {
    setObjectName("hudPanel");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    _close = new HudButton(HudButton::Face::close, "hud-close", QString::fromUtf8("关闭"), "close",
                           this);
    QObject::connect(_close, &QAbstractButton::clicked, this, [this] { _screen.pressClose(); });
    _close->hide();
    // The listener reports only later changes, so the view already present is taken up by the
    // direct call after it. The close button must exist by then, because the layout step places or
    // hides it.
    _subscription = _screen.addListener([this] { _viewChanged(); });
    _viewChanged();
}

HudPanel::~HudPanel() = default;

void HudPanel::_viewChanged() {
    const std::optional<HudView>& view = _screen.view();
    const QString cover = view ? QString::fromStdString(view->cover()) : QString();
    // Both cached pictures depend on the path, so they are dropped together, and only when it
    // differs. Other view changes, such as a new status, keep them and cost no file read.
    if (cover != _coverPath) {
        _coverPath = cover;
        _coverRead = false;
        _coverImage = QImage();
        _avatarImage = QImage();
    }
    _relayout();
    update();
}

void HudPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

void HudPanel::_relayout() {
    const std::optional<HudView>& view = _screen.view();
    if (!view) {
        // With no view the key list comes out empty, so the rebuild removes the buttons left from
        // the previous one.
        _layout = HudPanelLayout();
        _rebuildButtons();
        _close->hide();
        return;
    }
    // The badge column's width depends on its text, so it is measured here and handed to the
    // layout.
    _layout = layoutHudPanel(*view, QSizeF(size()), badgeWidthFor(*view));
    _rebuildButtons();
    _close->setGeometry(_layout.close.toRect());
    _close->show();
}

void HudPanel::_rebuildButtons() {
    const std::optional<HudView>& view = _screen.view();
    std::vector<std::string> keys;
    std::vector<bool> enabled;
    if (view) {
        for (const HudButtonLayout& b : _layout.buttons) {
            keys.push_back(b.key);
            enabled.push_back(view->isEnabled(b.key));
        }
    }
    // Buttons are recreated only when their keys, enabled states or face differ from what was last
    // built. Otherwise the same widgets stay, keeping their hover state, and just get new
    // rectangles.
    if (keys != _builtKeys || enabled != _builtEnabled || _layout.compactButtons != _builtCompact) {
        for (HudButton* b : _buttons) {
            delete b;
        }
        _buttons.clear();
        const HudButton::Face face =
            _layout.compactButtons ? HudButton::Face::compact : HudButton::Face::tall;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Copied so that the click handler owns its key; the local list is moved away after
            // the loop.
            const std::string key = keys[i];
            auto* button =
                new HudButton(face, QString::fromStdString("hud-button-" + key),
                              QString::fromStdString(hudButtonLabel(key)), hudIconFor(key), this);
            button->setEnabled(enabled[i]);
            button->setCursor(enabled[i] ? Qt::PointingHandCursor : Qt::ArrowCursor);
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, key] { _screen.press(key); });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
            _buttons.push_back(button);
        }
        _builtKeys = std::move(keys);
        _builtEnabled = std::move(enabled);
        _builtCompact = _layout.compactButtons;
    }
    // Buttons and layout entries pair up by index, as the buttons were created in layout order.
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setGeometry(_layout.buttons[i].rect.toRect());
    }
}

// Moving onto a child button does not count as leaving the panel in Qt, so the screen sees the
// panel and its buttons as one hover area.
void HudPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _screen.pointerEntered();
}

void HudPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _screen.pointerLeft();
}

void HudPanel::paintEvent(QPaintEvent*) {
    if (!_screen.view()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The panel: rounded, its corners left transparent.
    const QRectF panel = _layout.panel.adjusted(0.5, 0.5, -0.5, -0.5);
    // The half-pixel inset above lets the 1 px pen cover whole pixels: an edge at 0.5 is stroked
    // from 0 to 1 and stays inside the panel.
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(kPanelFill);
    p.drawRoundedRect(panel, _layout.cornerRadius, _layout.cornerRadius);

    _paintHeader(p);
    _paintStats(p);
}

const QImage& HudPanel::_cover() {
    if (!_coverRead) {
        // Set before the attempt, so a file that cannot be read is tried once and not again at
        // every paint; a new path clears the flag.
        _coverRead = true;
        _coverImage = _coverPath.isEmpty() ? QImage() : readCover(_coverPath);
    }
    return _coverImage;
}

void HudPanel::_paintAvatar(QPainter& p) {
    const QRectF r = _layout.avatar;
    QPainterPath circle;
    circle.addEllipse(r);
    const QImage& cover = _cover();
    p.save();
    if (cover.isNull()) {
        // No picture: a paw on a warm disc.
        p.setPen(Qt::NoPen);
        p.setBrush(kAvatarFill);
        p.drawPath(circle);
        p.setFont(materialIconFont(26));
        p.setPen(kAccent);
        p.drawText(r, Qt::AlignCenter, materialIcon("pets"));
    } else {
        // Scaled to cover the circle: the middle of the picture, cut round.
        // Scaled once per ratio to the device pixels it covers: drawing a larger picture
        // smaller on every paint would alias.
        const qreal ratio = p.device()->devicePixelRatioF();
        if (_avatarImage.isNull() || _avatarRatio != ratio) {
            // The largest centred square: from 352 x 176 it takes side 176 starting at x 88, y 0.
            // For a 44 px avatar at ratio 2 it is then scaled to 88 x 88.
            const int side = std::min(cover.width(), cover.height());
            const QImage square =
                cover.copy((cover.width() - side) / 2, (cover.height() - side) / 2, side, side);
            const int target = qRound(r.width() * ratio);
            const QImage scaled =
                square.scaled(target, target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Cut round here, with a smooth edge (a clip path would cut it hard).
            _avatarImage = QImage(target, target, QImage::Format_ARGB32_Premultiplied);
            _avatarImage.fill(Qt::transparent);
            QPainter round(&_avatarImage);
            round.setRenderHint(QPainter::Antialiasing);
            round.setPen(Qt::NoPen);
            // The scaled picture serves as a texture brush starting at the image's origin, so
            // filling the ellipse copies it pixel for pixel.
            round.setBrush(scaled);
            round.drawEllipse(QRectF(0, 0, target, target));
            round.end();
            // Set only after painting: until then the coordinates count device pixels, and with
            // the ratio already in place an ellipse of 88 would be twice too large.
            _avatarImage.setDevicePixelRatio(ratio);
            _avatarRatio = ratio;
        }
        p.drawImage(r.topLeft(), _avatarImage);
    }
    p.restore();
    // The ring is drawn for picture and paw alike, after the restore, and covers the disc's outer
    // edge.
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void HudPanel::_paintHeader(QPainter& p) {
    // Dereferenced without a check: paintEvent() has already returned if there is no view.
    const HudView& view = *_screen.view();
    _paintAvatar(p);

    const QFont name = nameFont();
    p.setFont(name);
    p.setPen(kInk);
    p.drawText(_layout.name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(QString::fromStdString(view.name()), Qt::ElideRight,
                                              _layout.name.width()));
    const QFont status = statusFont();
    p.setFont(status);
    p.setPen(kMuted);
    p.drawText(_layout.status, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(status).elidedText(QString::fromStdString(view.status()),
                                                Qt::ElideRight, _layout.status.width()));

    // The badge: days in a pink pill, today's count below, both right-aligned.
    const QRectF column = _layout.badgeColumn;
    const QFont badge = badgeFont();
    const QString days = daysText(view.companionDays());
    const qreal pillWidth = QFontMetricsF(badge).horizontalAdvance(days) + 2 * kBadgePadding;
    // Placed from the right edge: a text 60 wide makes a pill of 76, which in a column ending at
    // 300 starts at 224.
    const QRectF pill(std::round(column.right() - pillWidth), column.top(), std::round(pillWidth),
                      kBadgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadgeFill);
    p.drawRoundedRect(pill, kBadgeHeight / 2, kBadgeHeight / 2);
    p.setFont(badge);
    p.setPen(kBadgeInk);
    p.drawText(pill, Qt::AlignCenter, days);
    p.setFont(countFont());
    p.setPen(kMuted);
    p.drawText(QRectF(column.left(), pill.bottom() + 3, column.width(), 18),
               Qt::AlignRight | Qt::AlignVCenter, countText(view.todayInteractions()));
}

void HudPanel::_paintStats(QPainter& p) {
    for (const HudStatLayout& s : _layout.stats) {
        p.setFont(statLabelFont());
        p.setPen(kMuted);
        p.drawText(s.labelRect, Qt::AlignLeft | Qt::AlignVCenter, s.label);
        p.setFont(statValueFont());
        p.setPen(kInk);
        // Label and value share one rectangle, aligned to opposite ends. The number is printed as
        // it comes, while the bar below limits it.
        p.drawText(s.labelRect, Qt::AlignRight | Qt::AlignVCenter, QString("%1%").arg(s.value));

        const QRectF bar = s.barRect;
        const qreal radius = bar.height() / 2;
        // A copy, so the faint track leaves the stat's own colour at full strength for the fill.
        QColor track = s.colour;
        track.setAlphaF(kTrackOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(bar, radius, radius);
        // Limited to the bar: 45 on a bar 120 wide fills 54, and anything above 100 fills all 120.
        // Zero or less draws the track alone.
        const qreal filled = bar.width() * std::clamp<qreal>(s.value / 100.0, 0, 1);
        if (filled > 0) {
            // The track's shape cut at the value, so a short fill keeps the rounded start
            // and a full one the rounded end.
            QPainterPath trackPath;
            trackPath.addRoundedRect(bar, radius, radius);
            QPainterPath upTo;
            upTo.addRect(QRectF(bar.left(), bar.top(), filled, bar.height()));
            p.setBrush(s.colour);
            p.drawPath(trackPath.intersected(upTo));
        }
    }
}

}  // namespace kibbo::ui
