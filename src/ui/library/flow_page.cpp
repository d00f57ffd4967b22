/*
 * Builds a page from the top down: an optional title bar, the scrolling column, then a footer if
 * setFooter is called. The outer layout stacks them without gaps, and callers fill only the inner
 * column. The labels, chip and spinner below take their fonts and colours from the shared library
 * theme; the chip and spinner paint themselves, and the spinner runs its timer only while shown.
 */
#include "ui/library/flow_page.h"

#include "ui/library/library_theme.h"
#include "ui/library/narrow_page.h"
#include "ui/library/theme_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr int kTitleBarHeight = 56;

}  // namespace

FlowPage::FlowPage(const QString& title, std::function<void()> back, QWidget* parent)
    : QWidget(parent), _outer(new QVBoxLayout(this)), _content(new QWidget) {
    const LibraryTheme& t = libraryTheme();
    fillWithPage(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    // Without a bar _back stays null, so callers of backButton must allow for that. With a title
    // but no callback the arrow exists but is hidden.
    if (back || !title.isEmpty()) {
        auto* bar = new QWidget(this);
        bar->setFixedHeight(kTitleBarHeight);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        _back = makeBackButton(bar);
        _back->setVisible(static_cast<bool>(back));
        if (back) {
            // back is moved from here, so it must not be tested or used after this point.
            connect(_back, &QToolButton::clicked, this, std::move(back));
        }
        row->addWidget(_back);
        row->addStretch(1);
        auto* heading = flowLabel(title, t.font(17, QFont::Bold), t.ink, bar);
        heading->setAlignment(Qt::AlignCenter);
        row->addWidget(heading);
        row->addStretch(1);
        row->addSpacing(40);  // as wide as the arrow, so the title sits in the middle
        _outer->addWidget(bar);
    }
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(0, 8, 0, 24);
    _column->setSpacing(14);
    // The stretch of 1 gives the column all the spare height; a footer added later has none and
    // keeps its own height at the bottom.
    _outer->addWidget(new NarrowPage(_content, this), 1);
}

// Appends to the outer layout, so a second call would add another footer below the first rather
// than replace it.
void FlowPage::setFooter(QWidget* footer) {
    auto* holder = new QWidget(this);
    fillWithPage(holder);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 8, 24, 16);
    footer->setParent(holder);
    footer->setMaximumWidth(NarrowPage::kMaxWidth);
    row->addStretch(1);
    // With 100 against 1 on each side, the footer takes nearly the whole width until it reaches
    // its maximum; then the two stretches share the rest and centre it.
    row->addWidget(footer, 100);
    row->addStretch(1);
    _outer->addWidget(holder);
}

QLabel* flowLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent,
                  bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setWordWrap(wrap);
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(cssColour(colour)));
    return l;
}

QLabel* glyphLabel(const char* name, int size, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(LibraryTheme::icon(name), parent);
    l->setFont(LibraryTheme::iconFont(size));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(cssColour(colour)));
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

ChoiceChip::ChoiceChip(const QString& text, const QString& note, QWidget* parent)
    : QAbstractButton(parent), _note(note) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(note.isEmpty() ? text : text + " " + note);
}

void ChoiceChip::setChosen(bool chosen) {
    if (_chosen != chosen) {
        _chosen = chosen;
        update();
    }
}

// Must agree with the spacing in paintEvent. A text 50 wide with a note of 40 gives 50 + 32 + 40 +
// 6 = 128; painting then starts at 16 and the note ends at 112, leaving 16 on both sides.
QSize ChoiceChip::sizeHint() const {
    const LibraryTheme& t = libraryTheme();
    int width = QFontMetrics(t.font(14, QFont::DemiBold)).horizontalAdvance(text()) + 32;
    if (!_note.isEmpty()) {
        width += QFontMetrics(t.font(11)).horizontalAdvance(_note) + 6;
    }
    return {width, 36};
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal edge = _chosen ? 2 : 1;
    // A pen straddles its path, so insetting by half its width keeps the whole outline inside the
    // widget, whether 1 or 2 thick.
    const QRectF area = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    const QPainterPath shape = LibraryTheme::roundedPath(area);
    p.fillPath(shape, _chosen ? t.beige : t.surface);
    p.setPen(QPen(_chosen ? t.brown : t.border, edge));
    p.drawPath(shape);
    // Set after the outline is drawn, so disabling the chip fades only its text and note.
    if (!isEnabled()) {
        p.setOpacity(0.55);
    }
    const QFont face = t.font(14, QFont::DemiBold);
    const QFont small = t.font(11);
    const int textWidth = QFontMetrics(face).horizontalAdvance(text());
    const int noteWidth = _note.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(_note) + 6;
    int x = (width() - textWidth - noteWidth) / 2;
    p.setFont(face);
    p.setPen(_chosen ? t.brown : t.ink);
    p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignCenter, text());
    if (!_note.isEmpty()) {
        x += textWidth + 6;
        p.setFont(small);
        p.setPen(t.muted);
        p.drawText(QRect(x, 0, noteWidth - 6, height()), Qt::AlignCenter, _note);
    }
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the size but at least 2, so small rings stay visible: 40 across gives 4, 16 gives
    // 2.
    const qreal w = std::max(2.0, width() / 10.0);
    p.setPen(QPen(libraryTheme().gradientEnd, w, Qt::SolidLine, Qt::RoundCap));
    const QRectF area = QRectF(rect()).adjusted(w, w, -w, -w);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. Negating the growing angle
    // turns the ring clockwise, and 270 degrees leaves a quarter open so the turning shows.
    p.drawArc(area, -_angle * 16, 270 * 16);
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == _timer) {
        // 12 degrees every 40 ms makes a full turn in 30 ticks, or 1.2 seconds.
        _angle = (_angle + 12) % 360;
        update();
    }
}

void Spinner::showEvent(QShowEvent*) {
    // Zero means no timer is running; the check keeps a repeated show event from starting a second
    // one that hideEvent could not stop.
    if (_timer == 0) {
        _timer = startTimer(40);
    }
}

void Spinner::hideEvent(QHideEvent*) {
    if (_timer != 0) {
        killTimer(_timer);
        _timer = 0;
    }
}

}  // namespace kibbo::ui
