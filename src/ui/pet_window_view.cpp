/*
 * Lays the clip and a transparent overlay over each other, and passes drags and menu requests on
 * to the PetScreen. The overlay keeps no copy of the screen's text: it reads it while painting, so
 * a change shows up through the listener, which lays out the children again and asks for a
 * repaint. Pointer input goes the other way, as calls to startDrag and openMenu that are not
 * waited for. petRect ties these together, placing the clip and the bubble and giving the origin
 * for menu positions.
 */
#include "ui/pet_window_view.h"

#include "app/pet_window/pet_screen.h"
#include "core/async/unawaited.h"
#include "ui/clip_view.h"
#include "ui/hud_style.h"
#include "ui/pet_menu_popup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace kibbo::ui {
namespace {

constexpr const char* kLog = "kibbo.pet_window";

const QColor kBubbleFill{0xFF, 0xFF, 0xFF};
const QColor kBubbleEdge{0xF0, 0x93, 0x4E};
const QColor kBubbleInk{0x3B, 0x2F, 0x2A};
const QColor kNoticeFill{0x20, 0x1A, 0x17, 210};
const QColor kNoticeInk{0xFF, 0xFF, 0xFF};

constexpr int kBubbleTop = 6;     // below the top of the pet square
constexpr int kNoticeBottom = 8;  // above the bottom of the window
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 7;
constexpr int kNoticePadX = 10;
constexpr int kNoticePadY = 5;
constexpr int kSideMargin = 8;

QFont bubbleFont() {
    return hud_style::textFont(13, QFont::DemiBold);
}

QFont noticeFont() {
    return hud_style::textFont(12);
}

// The text's box, no wider than `maxWidth`, wrapped at words.
QRect textBox(const QFont& font, const QString& text, int maxWidth) {
    // The width is held at 1 or more, since a small window minus its margins can go negative. The
    // 10000 px height leaves room for the wrapped lines, so the result is as tall as the text.
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(maxWidth, 1), 10000),
                                           Qt::TextWordWrap | Qt::AlignHCenter, text);
}

}  // namespace

// Paints the bubble and the notice; the pointer passes through it to the view.
class PetWindowView::Overlay : public QWidget {
  public:
    Overlay(PetWindowView& view, PetScreen& screen) : QWidget(&view), _view(view), _screen(screen) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (auto speech = _screen.speech()) {
            _paintBubble(p, QString::fromStdString(*speech));
        }
        if (auto failure = _screen.failureText()) {
            _paintNotice(p, QString::fromStdString(*failure));
        }
    }

  private:
    void _paintBubble(QPainter& p, const QString& text) {
        const QRect pet = _view.petRect();
        const QFont font = bubbleFont();
        // Takes off margin and padding on both sides: a 200 px pet leaves 200 - 2 * (8 + 12) = 160
        // px for the text, and a bubble that wide is 184 px, 8 px from either edge.
        const QRect box = textBox(font, text, pet.width() - 2 * (kSideMargin + kBubblePadX));
        QRectF bubble(0, 0, box.width() + 2 * kBubblePadX, box.height() + 2 * kBubblePadY);
        bubble.moveTopLeft(
            QPointF(pet.left() + (pet.width() - bubble.width()) / 2, pet.top() + kBubbleTop));
        QPainterPath path;
        // The 2 px edge is drawn centred on the path, so moving the path in by 1 px keeps the
        // whole stroke within the bubble's rectangle.
        path.addRoundedRect(bubble.adjusted(1, 1, -1, -1), 12, 12);
        p.fillPath(path, kBubbleFill);
        p.setPen(QPen(kBubbleEdge, 2));
        p.drawPath(path);
        p.setFont(font);
        p.setPen(kBubbleInk);
        p.drawText(bubble.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY),
                   Qt::TextWordWrap | Qt::AlignCenter, text);
    }

    void _paintNotice(QPainter& p, const QString& text) {
        const QFont font = noticeFont();
        // Measured against the whole window and not the pet square, so the notice stays at the
        // window's bottom while the window is grown.
        const QRect box = textBox(font, text, width() - 2 * (kSideMargin + kNoticePadX));
        QRectF notice(0, 0, box.width() + 2 * kNoticePadX, box.height() + 2 * kNoticePadY);
        // Placed from the bottom up, so longer text grows upwards: in a 200 px high window a 26 px
        // notice starts at 200 - 8 - 26 = 166.
        notice.moveTopLeft(
            QPointF((width() - notice.width()) / 2, height() - kNoticeBottom - notice.height()));
        QPainterPath path;
        path.addRoundedRect(notice, 8, 8);
        p.fillPath(path, kNoticeFill);
        p.setFont(font);
        p.setPen(kNoticeInk);
        p.drawText(notice.adjusted(kNoticePadX, kNoticePadY, -kNoticePadX, -kNoticePadY),
                   Qt::TextWordWrap | Qt::AlignCenter, text);
    }

    PetWindowView& _view;
    PetScreen& _screen;
};

PetWindowView::PetWindowView(QtClipSurface& surface, PetScreen& screen, QWidget* parent)
    : QWidget(parent),
      _screen(screen),
      _clip(new ClipView(surface, this)),
      _overlay(new Overlay(*this, screen)) {
    setObjectName("petWindowView");
    setAttribute(Qt::WA_TranslucentBackground);
    // Any change may have moved the pet square or altered the texts, so both the layout and the
    // overlay are brought up to date.
    _subscription = _screen.addListener([this] {
        _relayout();
        _showOverlay();
    });
    // The screen may outlive the view: a menu asked for afterwards yields nothing.
    _screen.setMenuLevel(
        [view = QPointer<PetWindowView>(this)](Point position, std::vector<PetMenuItem> items) {
            if (!view) {
                return readyFuture(std::optional<std::string>());
            }
            return showPetMenuLevel(view, QPoint(qRound(position.x), qRound(position.y)),
                                    std::move(items));
        });
    // Brings the children in line with the screen's present state without waiting for a first
    // notification.
    _relayout();
    _showOverlay();
}

PetWindowView::~PetWindowView() = default;

void PetWindowView::_showOverlay() {
    // Shown only while it has something to draw: the clip below repaints with every frame,
    // and a shown overlay would be painted (for nothing) each time.
    const bool shown = _screen.speech() || _screen.failureText();
    // Frames shown past Qt's painting would cover the bubble.
    _clip->setDirectAllowed(!shown);
    _overlay->setVisible(shown);
    // setVisible does nothing on an overlay already shown, so new text replacing old needs this
    // repaint request.
    _overlay->update();
}

// With an offset from the screen the pet is a square at that place, rounded to whole pixels:
// (40.4, 12.6) with side 160 gives (40, 13, 160, 160). Without one it fills the view.
QRect PetWindowView::petRect() const {
    if (auto offset = _screen.petOffset()) {
        const int side = qRound(_screen.petSide());
        return QRect(qRound(offset->x), qRound(offset->y), side, side);
    }
    return rect();
}

// The clip gets only the pet square, but the overlay gets the full view because the notice is
// placed by the window's edges. Raising it keeps it above the clip.
void PetWindowView::_relayout() {
    _clip->setGeometry(petRect());
    _overlay->setGeometry(rect());
    _overlay->raise();
}

void PetWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

void PetWindowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressedAt = event->position().toPoint();
    }
    event->accept();
}

void PetWindowView::mouseMoveEvent(QMouseEvent* event) {
    // Requires a press noted by this view and the left button still down, so neither hovering nor
    // a drag already handed over gets further.
    if (!_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint travelled = event->position().toPoint() - *_pressedAt;
    // Small movements still count as a click. The distance is the sum of both axes: with a
    // threshold of 10, moving by (6, 3) gives 9 and waits, while (6, 5) gives 11 and starts the
    // drag.
    if (travelled.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // Forgotten before the drag begins, so further moves of the same press cannot start a second
    // one.
    _pressedAt.reset();
    unawaited(_screen.startDrag(), kLog, "drag failed: ");
}

void PetWindowView::mouseReleaseEvent(QMouseEvent* event) {
    // Ends the wait for a drag, so the next one has to begin with a new press.
    _pressedAt.reset();
    event->accept();
}

void PetWindowView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->pos();
    // Relative to the pet square: the app adds the offset of a grown window itself.
    const QPoint tap = at - petRect().topLeft();
    unawaited(_screen.openMenu({double(tap.x()), double(tap.y())}), kLog, "the pet menu failed: ");
    event->accept();
}

}  // namespace kibbo::ui
