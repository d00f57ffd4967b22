/*
 * Draws the library's top bar and the ready banner, and turns clicks on them into the callbacks
 * passed in at construction. State flows one way: showScreen pushes the tab, group and account
 * down to the child widgets, while a click only reports outwards and changes nothing on screen
 * itself. A picked group is therefore painted as selected only once a later setGroup brings it
 * back. The switch and the chip measure and paint themselves with the same fonts and offsets, so
 * sizes and drawing have to be changed together.
 */
#include "ui/library/top_bar.h"

#include "ui/library/library_theme.h"
#include "ui/library/theme_button.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kibbo::ui {
namespace {

// Equal to the height in GroupSwitch::sizeHint, so the switch and the chip line up in the 56 px
// bar: both get y = (56 - 38) / 2 = 9.
constexpr int kChipHeight = 38;

}  // namespace

GroupSwitch::GroupSwitch(std::function<void(Group)> onPick, QWidget* parent)
    : QWidget(parent), _onPick(std::move(onPick)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    _slide.setDuration(180);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    // Both ends get a double up front, so paintEvent can read a number from currentValue even
    // before the first setGroup.
    _slide.setStartValue(0.0);
    _slide.setEndValue(0.0);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Selects a group without calling _onPick, so showing a screen cannot echo back as a user's
// choice. The fill slides only when the switch is on screen and has been placed before; otherwise
// it jumps.
void GroupSwitch::setGroup(Group group) {
    // _group starts as pets, so the _placed test lets a first call with pets through to be placed.
    if (_placed && group == _group) {
        return;
    }
    const double target = group == Group::people ? 1.0 : 0.0;
    _group = group;
    if (!_placed || !isVisible()) {
        _placed = true;
        _slide.stop();
        // With start and end equal, the animation's value is the target whatever its current time,
        // so the fill rests there without running.
        _slide.setStartValue(target);
        _slide.setEndValue(target);
        _slide.setCurrentTime(0);
    } else {
        // Read before the end points change, because setting them recomputes the current value. A
        // switch back in mid-slide then starts where the fill is: from 0.6 on the way to people it
        // runs 0.6 to 0.0, with no jump.
        const QVariant from = _slide.currentValue();
        _slide.stop();
        _slide.setStartValue(from);
        _slide.setEndValue(target);
        _slide.start();
    }
    update();
}

// The second segment takes what integer halving leaves over, so the two cover the full width
// without a gap: a width of 201 gives 100 and 101.
QRect GroupSwitch::segmentRect(Group group) const {
    const int half = width() / 2;
    return group == Group::pets ? QRect(0, 0, half, height())
                                : QRect(half, 0, width() - half, height());
}

void GroupSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the switch and released outside picks nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    // The position is already known to be inside the widget, so whatever is not in the pets half
    // is in the people half. The segment already selected is reported too.
    const Group picked = segmentRect(Group::pets).contains(event->position().toPoint())
                             ? Group::pets
                             : Group::people;
    if (_onPick) {
        _onPick(picked);
    }
}

void GroupSwitch::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = LibraryTheme::outlineOf(*this);
    t.drawOutlined(p, LibraryTheme::roundedPath(area));

    const qreal half = area.width() / 2;
    const qreal at = _slide.currentValue().toDouble();
    // The fill keeps 3 px clear of its half on each side. At 0 its left edge is 3 px inside the
    // outline; at 1 it has moved by exactly one half, and its right edge is 3 px inside the other
    // end.
    const QRectF fill(area.left() + 3 + at * half, area.top() + 3, half - 6 + 0, area.height() - 6);
    QPainterPath thumb;
    thumb.addRoundedRect(fill, fill.height() / 2, fill.height() / 2);
    p.fillPath(thumb, t.segment);

    const struct {
        Group group;
        const char* icon;
        const char* label;
    } segments[] = {{Group::pets, "pets", "宠物"}, {Group::people, "person", "人物"}};
    for (const auto& segment : segments) {
        const QRect box = segmentRect(segment.group);
        // Text colour and weight follow _group and change at once, while the fill behind them
        // follows _slide and arrives later.
        const bool selected = segment.group == _group;
        p.setPen(selected ? QColor(Qt::white) : t.ink);
        const QString label = QString::fromUtf8(segment.label);
        const QFont font = t.font(14, selected ? QFont::Bold : QFont::Medium);
        const int textWidth = QFontMetrics(font).horizontalAdvance(label);
        // Centres the 18 px icon, a 6 px gap and the label as one group. For a 28 px label in the
        // 100 px pets half the centre is 49, so the icon starts at 49 - 26 = 23 and the label at
        // 47.
        const int left = box.center().x() - (18 + 6 + textWidth) / 2;
        p.setFont(LibraryTheme::iconFont(18));
        p.drawText(QRect(left, box.top(), 18, box.height()), Qt::AlignCenter,
                   LibraryTheme::icon(segment.icon));
        p.setFont(font);
        p.drawText(QRect(left + 24, box.top(), textWidth + 2, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

AccountChip::AccountChip(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _text(QString::fromUtf8("登录")) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kChipHeight);
}

// Reads phoneMasked only when signedIn() holds, so signedIn() must imply that it is set. The text
// has to change before the width, as sizeHint measures _text.
void AccountChip::setAccount(const AccountInfo& account) {
    _text = account.signedIn() ? QString::fromStdString(*account.phoneMasked)
                               : QString::fromUtf8("登录");
    setFixedWidth(sizeHint().width());
    update();
}

QSize AccountChip::sizeHint() const {
    const int textWidth =
        QFontMetrics(libraryTheme().font(14, QFont::Medium)).horizontalAdvance(_text);
    // Margin, avatar, gap, text, gap, arrow, margin. paintEvent repeats these offsets: its text
    // starts at 8 + 26 + 8 = 42, and a 28 px text makes the chip 102 wide with the arrow at 74 to
    // 94.
    return {8 + 26 + 8 + textWidth + 4 + 20 + 8, kChipHeight};
}

void AccountChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _onTap) {
        _onTap();
    }
}

void AccountChip::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    t.drawOutlined(p, LibraryTheme::roundedPath(LibraryTheme::outlineOf(*this)));
    p.setPen(t.brown);
    p.setFont(LibraryTheme::iconFont(26));
    p.drawText(QRect(8, 0, 26, height()), Qt::AlignCenter, LibraryTheme::icon("account_circle"));
    p.setPen(t.ink);
    p.setFont(t.font(14, QFont::Medium));
    const int textWidth = QFontMetrics(p.font()).horizontalAdvance(_text);
    p.drawText(QRect(42, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    p.setPen(t.muted);
    p.setFont(LibraryTheme::iconFont(20));
    p.drawText(QRect(42 + textWidth + 4, 0, 20, height()), Qt::AlignCenter,
               LibraryTheme::icon("arrow_drop_down"));
}

// The chip's callback looks at _signedIn at the moment of the tap, so one callback serves both
// states: signed out it opens the login, signed in it asks for tab 1, the one showScreen gives the
// title to.
TopBar::TopBar(const LibraryActions& actions, std::function<void()> openLogin, QWidget* parent)
    : QWidget(parent),
      _switch(new GroupSwitch(actions.setGroup, this)),
      _title(new QLabel(QString::fromUtf8("我的"), this)),
      _chip(new AccountChip(
          [this, openLogin = std::move(openLogin), setTab = actions.setTab] {
              if (!_signedIn) {
                  if (openLogin) {
                      openLogin();
                  }
              } else if (setTab) {
                  setTab(1);
              }
          },
          this)) {
    const LibraryTheme& t = libraryTheme();
    setFixedHeight(kHeight);
    _title->setFont(t.font(20, QFont::Bold));
    _title->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink)));
    // The title and the switch share the same place at the left; until the first showScreen only
    // the switch is there.
    _title->hide();
}

void TopBar::showScreen(const LibraryScreen& screen) {
    _signedIn = screen.account.signedIn();
    // Visibility is set before the group, because setGroup checks it to decide between sliding and
    // jumping.
    _switch->setVisible(screen.tab == 0);
    _title->setVisible(screen.tab == 1);
    _switch->setGroup(screen.group());
    _chip->setAccount(screen.account);
    // The chip may have changed width while the bar kept its size, in which case Qt sends no
    // resize event, so the layout is run by hand. The handler ignores its argument, which makes
    // null fine here.
    resizeEvent(nullptr);
}

void TopBar::resizeEvent(QResizeEvent*) {
    constexpr int kSide = 28;
    _switch->move(kSide, (height() - _switch->height()) / 2);
    _title->setGeometry(kSide, 0, 200, height());
    // The chip is anchored by its right edge: in an 800 px bar a 102 px chip goes to x = 800 - 28
    // - 102 = 670.
    _chip->move(width() - kSide - _chip->width(), (height() - _chip->height()) / 2);
}

ReadyBanner::ReadyBanner(const LibraryActions& actions, QWidget* parent)
    : QWidget(parent), _text(new QLabel(this)) {
    const LibraryTheme& t = libraryTheme();
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 8, 10, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(LibraryTheme::icon("celebration"), this);
    icon->setFont(LibraryTheme::iconFont(24));
    icon->setStyleSheet(QString("color: %1;").arg(cssColour(t.gradientEnd)));
    _text->setFont(t.font(15, QFont::Bold));
    _text->setStyleSheet(QString("color: %1;").arg(cssColour(t.ink)));
    auto* adopt = new ThemeButton(ThemeButton::Kind::gradient, QString::fromUtf8("换它陪我"), this);
    adopt->setFixedHeight(36);
    adopt->setFixedWidth(adopt->sizeHint().width());
    // The lambda holds its own copy of the action, so the banner does not need `actions` after
    // construction; an unset action makes the click do nothing.
    connect(adopt, &QAbstractButton::clicked, this, [f = actions.adoptReady] {
        if (f) {
            f();
        }
    });
    auto* close = new QToolButton(this);
    close->setText(LibraryTheme::icon("close"));
    close->setFont(LibraryTheme::iconFont(20));
    close->setToolTip(QString::fromUtf8("知道了"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setObjectName("readyClose");
    connect(close, &QToolButton::clicked, this, [f = actions.dismissReady] {
        if (f) {
            f();
        }
    });
    row->addWidget(icon);
    // The text alone has a stretch factor, so it takes the spare width and keeps both buttons at
    // the right end.
    row->addWidget(_text, 1);
    row->addWidget(adopt);
    row->addWidget(close);
}

void ReadyBanner::setName(const QString& name) {
    _text->setText(QString::fromUtf8("你的「") + name + QString::fromUtf8("」做好了"));
}

QString ReadyBanner::text() const {
    return _text->text();
}

void ReadyBanner::paintEvent(QPaintEvent*) {
    const LibraryTheme& t = libraryTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(shape, t.beige);
}

}  // namespace kibbo::ui
