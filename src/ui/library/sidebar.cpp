/*
 * Draws the navigation column and reports taps through the callbacks in LibraryActions. A tap
 * changes nothing here by itself: an item or the card runs its callback, and the highlight moves
 * only when showScreen gets a screen with another tab. Logo, title and items are placed once in
 * the constructor, while the card and the mascot hang from the bottom edge, so _layoutBottom
 * places them again after a resize and after showScreen.
 */
#include "ui/library/sidebar.h"

#include "ui/library/library_assets.h"
#include "ui/library/library_theme.h"
#include "ui/library/picture_view.h"
#include "ui/library/theme_button.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr int kMargin = 20;
constexpr int kInviteHeight = 112;
constexpr int kMascotSize = 88;
constexpr int kMascotDecodeWidth = 640;

// The invite card: two lines and a round arrow button that opens the custom order.
class InviteCard : public QWidget {
  public:
    // Taps arrive two ways: the arrow is a button of its own, while clicks elsewhere, including
    // those on the label, which QLabel leaves unhandled, reach mouseReleaseEvent. Both run the
    // same callback.
    InviteCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
        const LibraryTheme& t = libraryTheme();
        auto* text = new QLabel(QString::fromUtf8("让喜欢的TA\n住进你的桌面"), this);
        text->setFont(t.font(16, QFont::Bold));
        text->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink)));
        text->setGeometry(18, 18, 140, 56);
        auto* go = new ThemeButton(ThemeButton::Kind::gradient, QString(), this);
        go->setIconName("arrow_forward");
        go->setToolTip(QString::fromUtf8("立即定制"));
        go->setGeometry(18, 72, 32, 32);
        go->setRadius(16);
        // Copies the callback, so this must come before the std::move below; moved from first, the
        // captured function could be empty and the arrow would do nothing.
        connect(go, &QAbstractButton::clicked, this, [onTap] {
            if (onTap) {
                onTap();
            }
        });
        setCursor(Qt::PointingHandCursor);
        _onTap = std::move(onTap);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const LibraryTheme& t = libraryTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in on each side, so the 1 wide edge lies on whole pixels and isn't cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, t.surface);
        wash.setColorAt(1, t.beige);
        p.fillPath(shape, wash);
        p.setPen(QPen(t.border, 1));
        p.drawPath(shape);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so dragging off before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            _onTap) {
            _onTap();
        }
    }

  private:
    std::function<void()> _onTap;
};

}  // namespace

NavItem::NavItem(const char* icon, const QString& label, std::function<void()> onTap,
                 QWidget* parent)
    : QWidget(parent), _icon(LibraryTheme::icon(icon)), _label(label), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
    // The label is painted rather than held in a child widget, so screen readers need it here.
    setAccessibleName(label);
}

void NavItem::setSelected(bool selected) {
    if (_selected != selected) {
        _selected = selected;
        update();
    }
}

void NavItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onTap) {
        _onTap();
    }
}

void NavItem::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = t.ink;
    if (_selected) {
        QPainterPath shape;
        shape.addRoundedRect(area, 14, 14);
        p.fillPath(shape, t.primaryGradient(area));
        ink = Qt::white;
    }
    p.setPen(ink);
    p.setFont(LibraryTheme::iconFont(22));
    p.drawText(QRect(16, 0, 24, height()), Qt::AlignCenter, _icon);
    p.setFont(t.font(15, _selected ? QFont::Bold : QFont::Medium));
    // The icon takes x 16 to 40 and the label starts at 52; in a 200 wide item it gets 140, which
    // leaves 8 free at the right.
    p.drawText(QRect(52, 0, width() - 60, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

// The callbacks are copied into the children, so `actions` need not outlive the constructor.
Sidebar::Sidebar(const LibraryActions& actions, QWidget* parent)
    : QWidget(parent),
      _logo(new PictureView(this)),
      _discover(new NavItem(
          "home", QString::fromUtf8("发现"),
          [setTab = actions.setTab] {
              if (setTab) {
                  setTab(0);
              }
          },
          this)),
      _mine(new NavItem(
          "favorite", QString::fromUtf8("我的"),
          [setTab = actions.setTab] {
              if (setTab) {
                  setTab(1);
              }
          },
          this)),
      _mascot(new PictureView(this)),
      _invite(new InviteCard(actions.openCustom, this)) {
    setFixedWidth(kWidth);
    const LibraryTheme& t = libraryTheme();

    PictureView::Look logoLook;
    logoLook.radius = 12;
    _logo->setPicture(libraryAsset("logo-tile.png"), logoLook);
    _logo->setGeometry(kMargin, 24, 48, 48);

    auto* title = new QLabel("Tovali", this);
    title->setFont(t.font(20, QFont::Bold));
    title->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink)));
    title->setGeometry(kMargin + 60, 24, 140, 28);
    auto* small = new QLabel("TOVALI", this);
    QFont smallFont = t.font(10, QFont::Medium);
    smallFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    small->setFont(smallFont);
    small->setStyleSheet(QString("color: %1;").arg(cssColour(t.muted)));
    small->setGeometry(kMargin + 60, 52, 140, 18);

    _discover->setGeometry(16, 100, kWidth - 32, 48);
    _mine->setGeometry(16, 156, kWidth - 32, 48);
}

void Sidebar::showScreen(const LibraryScreen& screen) {
    // A tab other than 0 or 1 leaves both items unselected.
    _discover->setSelected(screen.tab == 0);
    _mine->setSelected(screen.tab == 1);
    if (screen.mascotPath.isEmpty()) {
        _mascot->hide();
    } else {
        PictureView::Look look;
        look.fit = PictureFit::contain;
        look.circle = screen.mascotRound;
        look.decodeWidth = screen.mascotRound ? kMascotDecodeWidth : 0;
        _mascot->setPicture(screen.mascotPath, look);
        // An earlier screen without a mascot may have hidden the view.
        _mascot->show();
    }
    _layoutBottom();
}

void Sidebar::resizeEvent(QResizeEvent*) {
    _layoutBottom();
}

void Sidebar::_layoutBottom() {
    // For a height of 700 the card's top is 700 - 20 - 112 = 568. The mascot then spans y 494 to
    // 582, 14 over the card, and x 122 to 210, 6 short of the card's right edge at 216.
    const int inviteTop = height() - kMargin - kInviteHeight;
    _invite->setGeometry(16, inviteTop, kWidth - 32, kInviteHeight);
    // The mascot peeks out over the card's right half and overlaps its edge.
    _mascot->setGeometry(kWidth - 16 - kMascotSize - 6, inviteTop - kMascotSize + 14, kMascotSize,
                         kMascotSize);
    // The card is created after the mascot and would otherwise be stacked above it and cover the
    // overlap.
    _mascot->raise();
}

void Sidebar::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.fillRect(rect(), t.sidebar);
    p.setPen(t.border);
    p.drawLine(width() - 1, 0, width() - 1, height());
}

}  // namespace kibbo::ui
