/*
 * Paints the button kinds by hand, with an optional icon and spinner. The setters and the hover
 * events only store state, and paintEvent works out the look from it: first the background and ink
 * colour by kind, then the width of the content, then the spinner, icon and label along a running
 * x. A timer turns the spinner, and _updateTimer starts or stops it when the spinner setting or
 * the visibility changes.
 */
#include "ui/library/theme_button.h"

#include "ui/library/library_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kibbo::ui {
namespace {

constexpr int kIconSize = 18;
constexpr int kSpinnerSize = 16;
constexpr int kGap = 6;

// Used by both sizeHint and paintEvent, so the label is measured and drawn in the same font.
QFont labelFont(ThemeButton::Kind kind) {
    const LibraryTheme& t = libraryTheme();
    switch (kind) {
        case ThemeButton::Kind::gradient:
        case ThemeButton::Kind::filled:
            return t.buttonFont();
        case ThemeButton::Kind::outlined:
            return t.font(14, QFont::Medium);
        case ThemeButton::Kind::text:
            return t.font(14);
    }
    return t.bodyFont();
}

}  // namespace

ThemeButton::ThemeButton(Kind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent), _kind(kind) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Clicking doesn't take the focus, so a text field being edited keeps it; Tab still reaches
    // the button.
    setFocusPolicy(Qt::TabFocus);
    _turn.setInterval(40);
    connect(&_turn, &QTimer::timeout, this, [this] {
        // 30 degrees every 40 ms makes 12 steps, a full turn in 480 ms.
        _angle = (_angle + 30) % 360;
        update();
    });
}

void ThemeButton::setIconName(const char* name, bool iconAfter) {
    _iconName = LibraryTheme::icon(name);
    _iconAfter = iconAfter;
    updateGeometry();
    update();
}

void ThemeButton::setSpinner(bool spinner, bool spinnerOnly) {
    // QTimer::start() restarts a running timer, so frequent calls with an unchanged state would
    // hold the spinner back.
    if (_spinner == spinner && _spinnerOnly == spinnerOnly) {
        return;
    }
    _spinner = spinner;
    _spinnerOnly = spinnerOnly;
    _updateTimer();
    update();
}

void ThemeButton::setFaded(bool faded) {
    _faded = faded;
    update();
}

// Example: a 60 wide label with an icon gives 60 + 32 + 18 + 6 = 116; a spinner adds another 16 +
// 6.
QSize ThemeButton::sizeHint() const {
    const QFontMetrics metrics(labelFont(_kind));
    int width = metrics.horizontalAdvance(text()) + 32;
    if (!_iconName.isEmpty()) {
        width += kIconSize + kGap;
    }
    if (_spinner) {
        width += kSpinnerSize + kGap;
    }
    return {width, _kind == Kind::text ? 32 : 40};
}

void ThemeButton::enterEvent(QEnterEvent* event) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ThemeButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ThemeButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    _updateTimer();
}

void ThemeButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    _updateTimer();
}

// A spinner set before the button is shown waits for showEvent, and hiding the page stops the
// timer, so no ticks are spent on a button out of sight.
void ThemeButton::_updateTimer() {
    if (_spinner && isVisible()) {
        _turn.start();
    } else {
        _turn.stop();
    }
}

void ThemeButton::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_faded) {
        p.setOpacity(0.6);
    }
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At a height of 40 the area is 39 high, so the default radius is 19.5 and the ends are half
    // circles.
    const qreal radius = _radius >= 0 ? _radius : area.height() / 2;
    const bool enabled = isEnabled();
    QColor ink = t.ink;

    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    switch (_kind) {
        case Kind::gradient:
            // Fading overrides the disabled look. The black wash on top is stronger when pressed
            // (40 of 255) than when hovered (18).
            if (enabled || _faded) {
                p.fillPath(shape, t.primaryGradient(area));
                if (_hover || isDown()) {
                    p.fillPath(shape, QColor(0, 0, 0, isDown() ? 40 : 18));
                }
                ink = Qt::white;
            } else {
                p.fillPath(shape, t.border);
                ink = t.muted;
            }
            break;
        case Kind::filled:
            if (enabled) {
                p.fillPath(shape, _hover || isDown() ? t.segment : t.brown);
                ink = Qt::white;
            } else {
                p.fillPath(shape, t.beige);
                ink = t.muted;
            }
            break;
        case Kind::outlined:
            p.fillPath(shape, _hover && enabled ? t.beige : t.surface);
            p.setPen(QPen(t.border, 1));
            p.drawPath(shape);
            ink = enabled ? t.ink : t.muted;
            break;
        case Kind::text:
            ink = !enabled ? t.border : (_hover ? t.gradientEnd : t.ink);
            break;
    }

    const QFont font = labelFont(_kind);
    const QFontMetrics metrics(font);
    const bool showLabel = !(_spinner && _spinnerOnly);
    // The sum has to match what is drawn below, or the content sits off centre. Example: a 40 wide
    // label with an icon is 40 + 18 + 6 = 64; in a 120 wide button x starts at 60 - 32 = 28, the
    // icon ends at 46 and the label runs from 52 to 92.
    int contentWidth = showLabel ? metrics.horizontalAdvance(text()) : 0;
    if (!_iconName.isEmpty() && showLabel) {
        contentWidth += kIconSize + kGap;
    }
    if (_spinner) {
        contentWidth += kSpinnerSize + (showLabel ? kGap : 0);
    }
    qreal x = area.center().x() - contentWidth / 2.0;
    const qreal midY = area.center().y();

    if (_spinner) {
        QRectF spin(x, midY - kSpinnerSize / 2.0, kSpinnerSize, kSpinnerSize);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree and counter-clockwise, so the minus sign makes
        // the growing angle turn clockwise; 270 degrees leaves a quarter open.
        p.drawArc(spin.adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
        x += kSpinnerSize + kGap;
    }
    if (!showLabel) {
        return;
    }
    p.setPen(ink);
    if (!_iconName.isEmpty() && !_iconAfter) {
        p.setFont(LibraryTheme::iconFont(kIconSize));
        p.drawText(QRectF(x, midY - kIconSize / 2.0, kIconSize, kIconSize), Qt::AlignCenter,
                   _iconName);
        x += kIconSize + kGap;
    }
    p.setFont(font);
    const int labelWidth = metrics.horizontalAdvance(text());
    // The extra pixel keeps a rounded text width from clipping the last glyph.
    p.drawText(QRectF(x, area.top(), labelWidth + 1, area.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
    x += labelWidth + kGap;
    if (!_iconName.isEmpty() && _iconAfter) {
        p.setFont(LibraryTheme::iconFont(kIconSize));
        p.drawText(QRectF(x, midY - kIconSize / 2.0, kIconSize, kIconSize), Qt::AlignCenter,
                   _iconName);
    }
}

QToolButton* makeBackButton(QWidget* parent) {
    const LibraryTheme& t = libraryTheme();
    auto* back = new QToolButton(parent);
    back->setText(LibraryTheme::icon("arrow_back"));
    back->setFont(LibraryTheme::iconFont(24));
    back->setToolTip(QString::fromUtf8("返回"));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    // 20px is half the fixed 40, which makes the hover fill a circle; change the two together.
    back->setStyleSheet(QString("QToolButton { color: %1; border: none; border-radius: 20px; }"
                                "QToolButton:hover { background: %2; }")
                            .arg(cssColour(t.ink), cssColour(t.beige)));
    return back;
}

}  // namespace kibbo::ui
