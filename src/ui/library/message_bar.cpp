/*
 * Shows one line of text in a rounded box for three seconds, then hides it through a single-shot
 * timer. The text is kept because both placing and painting measure it, and mouse events pass
 * through to what lies beneath.
 */
#include "ui/library/message_bar.h"

#include "ui/library/library_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kibbo::ui {

MessageBar::MessageBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _hide.setSingleShot(true);
    _hide.setInterval(kShowMs);
    connect(&_hide, &QTimer::timeout, this, [this] { hide(); });
    hide();
}

void MessageBar::showMessage(const QString& text) {
    _text = text;
    place();
    show();
    raise();
    update();
    // Restarting a running timer gives a new message its full time.
    _hide.start();
}

void MessageBar::place() {
    if (!parentWidget()) {
        return;
    }
    const QFontMetrics metrics(libraryTheme().font(14, QFont::Medium));
    // In a parent 800 wide, text of 200 gives a box of 248 at x 276; text over 704 gets a box of
    // 752 and is elided when painted.
    const int width = std::min(metrics.horizontalAdvance(_text) + 48, parentWidget()->width() - 48);
    const int height = 44;
    setGeometry((parentWidget()->width() - width) / 2, parentWidget()->height() - height - 28,
                width, height);
}

void MessageBar::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF area = rect();
    shape.addRoundedRect(area, 12, 12);
    p.fillPath(shape, t.messageFill);
    p.setPen(Qt::white);
    p.setFont(t.font(14, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter,
               QFontMetrics(p.font()).elidedText(_text, Qt::ElideRight, width() - 24));
}

}  // namespace kibbo::ui
