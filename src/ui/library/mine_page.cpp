/*
 * Lays out the mine page: the account card, the request list and the grid of adopted pets in one
 * scrolling column, with the quit button fixed below it. The widgets are built once, and
 * MinePage::showScreen then passes each new screen down, switching parts on and off by sign-in
 * state and by empty lists; visible request rows are deleted and made anew each time. Button
 * clicks go out through functions copied from the actions at construction, and changes come back
 * as another screen.
 */
#include "ui/library/mine_page.h"

#include "ui/library/library_theme.h"
#include "ui/library/pet_grid.h"
#include "ui/library/picture_view.h"
#include "ui/library/round_card.h"
#include "ui/library/theme_button.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kibbo::ui {
namespace {

constexpr int kPageMargin = 28;
constexpr int kAccountWidth = 560;

QString colourStyle(const QColor& colour) {
    return QString("color: %1;").arg(cssColour(colour));
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(colourStyle(colour));
    return l;
}

// A pill with the gradient and white text.
class GradientBadge : public QLabel {
  public:
    GradientBadge(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(libraryTheme().font(13, QFont::Bold));
        setAlignment(Qt::AlignCenter);
        // Sized once from the text given here, with 14 px at either side and a height of 30, which
        // makes the corners 15; a later setText wouldn't resize it.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 28, 30);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF area = rect();
        shape.addRoundedRect(area, area.height() / 2, area.height() / 2);
        p.fillPath(shape, libraryTheme().primaryGradient(area));
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

QLabel* iconLabel(const char* name, int size, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(LibraryTheme::icon(name), parent);
    l->setFont(LibraryTheme::iconFont(size));
    l->setStyleSheet(colourStyle(colour));
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// A running sync wins over a stored time, and no time at all reads as never synced. Otherwise the
// milliseconds are shown in the machine's local time without a year, such as 03-07 09:05.
QString syncLineFor(const AccountInfo& account) {
    if (account.syncing) {
        return QString::fromUtf8("同步中…");
    }
    if (!account.lastSyncAtMs) {
        return QString::fromUtf8("尚未同步");
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*account.lastSyncAtMs, Qt::LocalTime);
    return QString::fromUtf8("上次同步：") + at.toString("MM-dd HH:mm");
}

// Builds both faces of the card, signed out and signed in, in one stack. Neither is hidden here,
// so showScreen must run to pick one; it also fills the phone, sync and error labels, which start
// empty.
AccountCard::AccountCard(const LibraryActions& actions, std::function<void()> openLogin,
                         QWidget* parent)
    : QWidget(parent) {
    const LibraryTheme& t = libraryTheme();
    setMaximumWidth(kAccountWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    // Signed out: the sign-in entry.
    _entry = new RoundCard(this, std::move(openLogin));
    _entry->setObjectName("signInEntry");
    {
        auto* row = new QHBoxLayout(_entry);
        row->setContentsMargins(20, 18, 20, 18);
        row->setSpacing(14);
        row->addWidget(iconLabel("person", 40, t.brown, _entry));
        auto* words = new QVBoxLayout;
        words->setSpacing(4);
        words->addWidget(
            label(QString::fromUtf8("登录 / 注册"), t.font(17, QFont::Bold), t.ink, _entry));
        words->addWidget(label(QString::fromUtf8("同步宠物和养成数据，定制专属宠物"), t.font(13),
                               t.muted, _entry));
        row->addLayout(words, 1);
        row->addWidget(new GradientBadge(QString::fromUtf8("去登录"), _entry));
    }

    // Signed in.
    _signedIn = new RoundCard(this);
    {
        auto* column = new QVBoxLayout(_signedIn);
        column->setContentsMargins(20, 18, 20, 14);
        column->setSpacing(10);
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(iconLabel("account_circle", 48, t.brown, _signedIn));
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        _phone = label(QString(), t.font(18, QFont::Bold), t.ink, _signedIn);
        _sync = label(QString(), t.font(13), t.muted, _signedIn);
        words->addWidget(_phone);
        words->addWidget(_sync);
        row->addLayout(words, 1);
        column->addLayout(row);
        auto* buttons = new QHBoxLayout;
        _syncNow =
            new ThemeButton(ThemeButton::Kind::outlined, QString::fromUtf8("立即同步"), _signedIn);
        _syncNow->setIconName("sync");
        _syncNow->setFixedHeight(38);
        _logout =
            new ThemeButton(ThemeButton::Kind::text, QString::fromUtf8("退出登录"), _signedIn);
        buttons->addWidget(_syncNow, 1);
        buttons->addWidget(_logout);
        column->addLayout(buttons);
        _error = label(QString(), t.font(13), t.error, _signedIn);
        _error->setWordWrap(true);
        column->addWidget(_error);
        // The function is captured by value because the caller's actions may be gone by the time
        // of the click: LibraryView builds its widgets from a local copy. An unset function is
        // skipped.
        connect(_syncNow, &QAbstractButton::clicked, this, [f = actions.syncNow] {
            if (f) {
                f();
            }
        });
        connect(_logout, &QAbstractButton::clicked, this, [f = actions.logout] {
            if (f) {
                f();
            }
        });
    }
    stack->addWidget(_entry);
    stack->addWidget(_signedIn);
}

// Shows exactly one of the two cards. Signed out it stops early, since phoneMasked is empty then
// and must not be dereferenced; the signed-in labels keep their old text, out of sight.
void AccountCard::showScreen(const LibraryScreen& screen) {
    const AccountInfo& account = screen.account;
    _entry->setVisible(!account.signedIn());
    _signedIn->setVisible(account.signedIn());
    if (!account.signedIn()) {
        return;
    }
    _phone->setText(QString::fromStdString(*account.phoneMasked));
    _sync->setText(syncLineFor(account));
    // Syncing alone blocks another sync but leaves signing out possible; accountBusy blocks both.
    _syncNow->setEnabled(!screen.accountBusy && !account.syncing);
    _logout->setEnabled(!screen.accountBusy);
    _error->setText(screen.accountError ? QString::fromStdString(*screen.accountError) : QString());
    _error->setVisible(screen.accountError.has_value());
}

RequestList::RequestList(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
}

// Replaces all rows instead of updating them, so pointers to earlier cards become invalid. The
// order of the data is kept, which lets rowTexts use the same index.
void RequestList::setRows(const std::vector<RequestRow>& rows) {
    const LibraryTheme& t = libraryTheme();
    for (QWidget* row : _rows) {
        // Deleting a widget also takes it out of its layout, so _column needs no separate removal.
        delete row;
    }
    _rows.clear();
    for (const RequestRow& data : rows) {
        auto* card = new RoundCard(this);
        card->setMaximumWidth(kAccountWidth);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 18, 12);
        row->setSpacing(12);
        auto* cover = new PictureView(card);
        cover->setFixedSize(48, 48);
        PictureView::Look look;
        look.radius = 10;
        look.background = t.beige;
        // darker(115) divides the brightness by 1.15, setting the paw off from the beige behind
        // it.
        look.paw = t.border.darker(115);
        cover->setPicture(data.coverPath, look);
        row->addWidget(cover);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = label(data.name, t.font(15, QFont::Bold), t.ink, card);
        // rowTexts finds the three labels by their object names, so the names must match there.
        title->setObjectName("title");
        auto* subtitle = label(data.subtitle, t.font(12), t.muted, card);
        subtitle->setObjectName("subtitle");
        words->addWidget(title);
        words->addWidget(subtitle);
        row->addLayout(words, 1);
        auto* status =
            label(data.status, t.font(13, QFont::Bold), data.failed ? t.error : t.brown, card);
        status->setObjectName("status");
        row->addWidget(status);
        _column->addWidget(card);
        _rows.push_back(card);
    }
}

// Reads the texts back from the labels in the order title, subtitle, status. The index counts from
// 0; one out of range makes at() throw std::out_of_range, a negative one included, as the cast
// turns -1 into a huge number.
QStringList RequestList::rowTexts(int index) const {
    QWidget* row = _rows.at(static_cast<std::size_t>(index));
    return {row->findChild<QLabel*>("title")->text(), row->findChild<QLabel*>("subtitle")->text(),
            row->findChild<QLabel*>("status")->text()};
}

MinePage::MinePage(const LibraryActions& actions, std::function<void()> openLogin, QWidget* parent)
    : QWidget(parent), _scroll(new QScrollArea(this)) {
    const LibraryTheme& t = libraryTheme();
    auto* content = new QWidget;
    content->setObjectName("mineContent");
    // The id selector limits the background to this widget; a bare rule would reach its children
    // too.
    content->setStyleSheet(QString("#mineContent { background: %1; }").arg(cssColour(t.page)));
    _account = new AccountCard(actions, std::move(openLogin), content);
    _requestsHeading =
        label(QString::fromUtf8("我的定制"), t.font(18, QFont::Bold), t.ink, content);
    _requests = new RequestList(content);
    auto* adoptedHeading =
        label(QString::fromUtf8("我领养的"), t.font(18, QFont::Bold), t.ink, content);
    _grid = new PetGrid(actions.card, content);
    _empty =
        label(QString::fromUtf8("还没有领养小伙伴，去广场看看吧"), t.font(15), t.muted, content);
    _empty->setMinimumHeight(120);
    _empty->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPageMargin, 8, kPageMargin, kPageMargin);
    column->setSpacing(16);
    column->addWidget(_account);
    column->addSpacing(6);
    column->addWidget(_requestsHeading);
    column->addWidget(_requests);
    column->addWidget(adoptedHeading);
    column->addWidget(_grid);
    column->addWidget(_empty);
    // Takes up spare height, so a short page keeps its parts at the top.
    column->addStretch(1);

    // The scroll area takes ownership of content, which was made without a parent. Being
    // resizable, content follows the viewport's width instead of keeping its own size.
    _scroll->setWidget(content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillWithPage(_scroll->viewport());

    _quit = new ThemeButton(ThemeButton::Kind::outlined, QString::fromUtf8("退出程序"), this);
    _quit->setIconName("power_settings_new");
    _quit->setFixedSize(_quit->sizeHint().width() + 8, 40);
    connect(_quit, &QAbstractButton::clicked, this, [f = actions.quit] {
        if (f) {
            f();
        }
    });
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(kPageMargin, 10, kPageMargin, 18);
    bottom->addStretch(1);
    bottom->addWidget(_quit);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(_scroll, 1);
    page->addLayout(bottom);
}

void MinePage::showScreen(const LibraryScreen& screen) {
    _account->showScreen(screen);
    // The heading and the list go together, and requests still present after signing out stay
    // hidden. Hidden rows aren't rebuilt, so the old cards live on until the next visible list.
    const bool requests = screen.account.signedIn() && !screen.customs.empty();
    _requestsHeading->setVisible(requests);
    _requests->setVisible(requests);
    if (requests) {
        _requests->setRows(screen.customs);
    }
    // The grid and the empty note are never switched on together; the grid is given an empty list
    // as well before it is hidden.
    _grid->setCards(screen.mine);
    _grid->setVisible(!screen.mine.empty());
    _empty->setVisible(screen.mine.empty());
}

}  // namespace kibbo::ui
