#pragma once

// The library window's look: one object with its colours, gradients and text faces.
// Every library widget reads it; nothing else in the window names a colour.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>

class QWidget;

namespace kibbo::ui {

struct LibraryTheme {
    // A light scheme seeded from a warm brown.
    QColor seed{0x8D, 0x5A, 0x3B};
    QColor page{0xFF, 0xF8, 0xF0};     // cream page background
    QColor surface{0xFF, 0xFF, 0xFF};  // cards
    QColor sidebar{0xFF, 0xF3, 0xE6};
    QColor ink{0x3B, 0x2A, 0x20};     // dark-brown text
    QColor muted{0x8A, 0x76, 0x6A};   // secondary text
    QColor border{0xEE, 0xDF, 0xCF};  // light beige: outlined buttons, card edges
    QColor beige{0xF6, 0xEA, 0xDC};   // photo area behind a paw, chips
    QColor chipInk{0x8D, 0x5A, 0x3B};
    QColor brown{0x8D, 0x5A, 0x3B};    // request status, selected group segment
    QColor segment{0x4A, 0x33, 0x26};  // selected group segment fill
    QColor error{0xD3, 0x2F, 0x2F};
    QColor indigo{0x3F, 0x51, 0xB5};  // the premium plan
    QColor wechat{0x07, 0xC1, 0x60};
    QColor scrim{0, 0, 0, 140};              // behind a white glyph over a photo
    QColor scrimFaint{0, 0, 0, 60};          // the same, disabled
    QColor gradientStart{0xFF, 0xB2, 0x5B};  // light orange
    QColor gradientEnd{0xF0, 0x6A, 0x1F};    // deep orange
    QColor messageFill{0x3B, 0x2A, 0x20, 235};
    QColor shadow{0x8D, 0x5A, 0x3B, 28};

    // Primary actions: left to right from light to deep orange across `rect`.
    QLinearGradient primaryGradient(const QRectF& rect) const;

    // The interface's text face at a size in logical pixels.
    QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) const;
    // Labels of filled buttons: bold 15.
    QFont buttonFont() const { return font(15, QFont::Bold); }
    QFont titleFont() const { return font(20, QFont::Bold); }
    QFont bodyFont() const { return font(14); }
    QFont smallFont() const { return font(12); }

    // A Material icon as text and the face that draws it.
    static QString icon(std::string_view name);
    static QFont iconFont(int pixelSize);

    // A widget's outline inset half a pixel, so that a 1 px border falls on whole pixels.
    static QRectF outlineOf(const QWidget& widget);
    // `area` with round corners of `radius`; without one, half the height (a pill).
    static QPainterPath roundedPath(const QRectF& area, std::optional<qreal> radius = {});
    // The outlined surface of pills, chips and cards: the surface colour, a 1 px border.
    void drawOutlined(QPainter& painter, const QPainterPath& shape) const;

    // A style sheet fragment for a pill-shaped outlined button of `height`.
    QString outlinedButtonStyle(int height) const;
    // A style sheet fragment for a text-only button in the theme's ink.
    QString textButtonStyle() const;
};

// The window's one theme.
const LibraryTheme& libraryTheme();

// Paints `widget`'s background in the page's cream (by its palette: a style sheet would
// reach every child).
void fillWithPage(QWidget* widget);

// Colour as "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
QString cssColour(const QColor& colour);

}  // namespace kibbo::ui
