/*
 * Turns the theme's colours into what widgets paint with: gradients, fonts, palette entries,
 * rounded paths and style sheet text. libraryTheme hands out one constant object, created on first
 * use, so the methods only read it and keep no state between calls. Style sheet fragments take
 * their colours through cssColour, while widgets that paint themselves use the path and gradient
 * helpers.
 */
#include "ui/library/library_theme.h"

#include "ui/material_icons.h"

#include <QPalette>
#include <QPen>
#include <QWidget>

namespace kibbo::ui {

QLinearGradient LibraryTheme::primaryGradient(const QRectF& rect) const {
    // Both ends lie on the top edge, so the colour changes with x alone.
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, gradientStart);
    gradient.setColorAt(1, gradientEnd);
    return gradient;
}

QFont LibraryTheme::font(int pixelSize, QFont::Weight weight) const {
    QFont face("Noto Sans CJK SC");
    face.setPixelSize(pixelSize);
    face.setWeight(weight);
    face.setHintingPreference(QFont::PreferVerticalHinting);
    return face;
}

QString LibraryTheme::icon(std::string_view name) {
    return materialIcon(name);
}

QFont LibraryTheme::iconFont(int pixelSize) {
    return materialIconFont(pixelSize);
}

QString LibraryTheme::outlinedButtonStyle(int height) const {
    // The first arg call fills %1 to %3 together, and the later ones take the lowest number left.
    // For a height of 38 the radius is 19 and the content 36, to which the 1 px borders add 2.
    return QString(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
               " padding: 0 16px; min-height: %5px; max-height: %5px; }"
               "QPushButton:hover { background: %6; }"
               "QPushButton:disabled { color: %7; }")
        .arg(cssColour(surface), cssColour(ink), cssColour(border))
        .arg(height / 2)
        .arg(height - 2)
        .arg(cssColour(beige), cssColour(muted));
}

QString LibraryTheme::textButtonStyle() const {
    return QString(
               "QPushButton { background: transparent; color: %1; border: none; padding: 4px 8px; }"
               "QPushButton:hover { color: %2; }"
               "QPushButton:disabled { color: %3; }")
        .arg(cssColour(ink), cssColour(gradientEnd), cssColour(border));
}

const LibraryTheme& libraryTheme() {
    static const LibraryTheme theme;
    return theme;
}

void fillWithPage(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, libraryTheme().page);
    widget->setPalette(pal);
}

QString cssColour(const QColor& colour) {
    if (colour.alpha() == 255) {
        return colour.name(QColor::HexRgb);
    }
    // Alpha stays on the 0 to 255 scale: scrim becomes rgba(0,0,0,140).
    return QString("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QRectF LibraryTheme::outlineOf(const QWidget& widget) {
    return QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

QPainterPath LibraryTheme::roundedPath(const QRectF& area, std::optional<qreal> radius) {
    // A radius of 0 counts as given and yields square corners.
    const qreal r = radius.value_or(area.height() / 2);
    QPainterPath path;
    path.addRoundedRect(area, r, r);
    return path;
}

void LibraryTheme::drawOutlined(QPainter& painter, const QPainterPath& shape) const {
    painter.fillPath(shape, surface);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

}  // namespace kibbo::ui
