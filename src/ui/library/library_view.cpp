/*
 * Builds the main screen once and then keeps it in step with the source: each change runs
 * _changed, which closes pushed pages if asked, shows a waiting message and refills the widgets
 * from a fresh screen value. Pushed pages form a stack over the main screen, of which the top one
 * is shown, and the message bar is raised above them. Sign-in and custom-order requests from the
 * child widgets come back here, since they may push a page.
 */
#include "ui/library/library_view.h"

#include "ui/library/custom_flow.h"
#include "ui/library/discover_page.h"
#include "ui/library/library_theme.h"
#include "ui/library/message_bar.h"
#include "ui/library/mine_page.h"
#include "ui/library/sidebar.h"
#include "ui/library/sign_in_page.h"
#include "ui/library/top_bar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kibbo::ui {

LibraryView::LibraryView(LibrarySource& source, QWidget* parent)
    : QWidget(parent), _source(source), _main(new QWidget(this)) {
    const LibraryTheme& t = libraryTheme();
    setObjectName("libraryView");
    setWindowTitle("Tovali");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, t.page);
    pal.setColor(QPalette::WindowText, t.ink);
    setPalette(pal);

    // The views' actions, with the custom-order entry going through the view.
    LibraryActions actions = _source.actions();
    // Only this copy is changed. openCustom() reads the source's own actions, so its fallback call
    // reaches the original function and not this lambda again.
    actions.openCustom = [this] { openCustom(); };
    auto login = [this] { openLogin(); };
    _sidebar = new Sidebar(actions, _main);
    _topBar = new TopBar(actions, login, _main);
    _ready = new ReadyBanner(actions, _main);
    _tabs = new QStackedWidget(_main);
    _discover = new DiscoverPage(actions, _tabs);
    _mine = new MinePage(actions, login, _tabs);
    _tabs->addWidget(_discover);
    _tabs->addWidget(_mine);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(_topBar);
    auto* readyRow = new QHBoxLayout;
    readyRow->setContentsMargins(28, 4, 28, 8);
    readyRow->addWidget(_ready);
    right->addLayout(readyRow);
    right->addWidget(_tabs, 1);
    auto* row = new QHBoxLayout(_main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sidebar);
    row->addLayout(right, 1);

    _message = new MessageBar(this);
    // Subscribed after the widgets exist, because _changed uses them. The first fill is made by
    // hand, as the listener hears of later changes only.
    _subscription = _source.listen([this] { _changed(); });
    _rebuild(_source.screen());
}

LibraryView::~LibraryView() = default;

void LibraryView::resizeEvent(QResizeEvent*) {
    // No layout manages the main screen, the pages or the message bar, so their geometry is set
    // here.
    _main->setGeometry(rect());
    for (QWidget* page : _pages) {
        page->setGeometry(rect());
    }
    _message->place();
}

void LibraryView::push(const std::function<QWidget*(std::function<void()> pop)>& make) {
    // A page pops itself at most once, and only while it is still on the stack.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The holder is filled after make returns, so a pop called during make does nothing. It also
    // turns null once the page is destroyed, and a page covered by another can't pop the one above
    // it.
    QWidget* page = make([this, holder] {
        if (*holder && !_pages.empty() && _pages.back() == holder->data()) {
            pop();
        }
    });
    *holder = page;
    page->setParent(this);
    page->setGeometry(rect());
    if (!_pages.empty()) {
        _pages.back()->hide();
    }
    _pages.push_back(page);
    page->show();
    page->raise();
    // Raising the page put it above the message bar too, so the bar is lifted again.
    _message->raise();
}

void LibraryView::pop() {
    if (_pages.empty()) {
        return;
    }
    QWidget* page = _pages.back();
    _pages.pop_back();
    page->hide();
    // Later: the page may be the one asking, from inside its own handler.
    page->deleteLater();
    if (!_pages.empty()) {
        _pages.back()->show();
    }
}

void LibraryView::popAll() {
    while (!_pages.empty()) {
        pop();
    }
}

void LibraryView::openLogin(std::optional<QString> reason) {
    if (_source.actions().clearAccountError) {
        _source.actions().clearAccountError();
    }
    push([this, reason](std::function<void()> close) -> QWidget* {
        return new SignInPage(_source, reason, std::move(close));
    });
}

void LibraryView::openCustom() {
    const LibraryActions& actions = _source.actions();
    if (_source.screen().account.signedIn()) {
        if (CustomDeps* deps = _source.customDeps()) {
            openCustomFlow(*this, _source, *deps);
            return;
        }
        if (actions.openCustom) {
            actions.openCustom();
        }
        return;
    }
    // Called first, so that the sign-in page is pushed after whatever change this brings, even a
    // request to close the pages.
    if (actions.requireLogin) {
        actions.requireLogin();
    }
    openLogin(QString::fromUtf8("登录后即可定制你的专属宠物"));
}

void LibraryView::_changed() {
    if (_source.takeCloseFlow()) {
        popAll();
    }
    if (const auto text = _source.takeMessage()) {
        _message->showMessage(QString::fromStdString(*text));
    }
    _rebuild(_source.screen());
}

void LibraryView::_rebuild(const LibraryScreen& screen) {
    _sidebar->showScreen(screen);
    _topBar->showScreen(screen);
    _ready->setVisible(screen.readyPetName.has_value());
    if (screen.readyPetName) {
        _ready->setName(QString::fromStdString(*screen.readyPetName));
    }
    // Any tab value other than 1 shows discover, matching the choice of page to refill below.
    _tabs->setCurrentIndex(screen.tab == 1 ? 1 : 0);
    // Only the tab on show is refilled; the other one catches up when it is shown.
    if (screen.tab == 1) {
        _mine->showScreen(screen);
    } else {
        _discover->showScreen(screen);
    }
}

}  // namespace kibbo::ui
