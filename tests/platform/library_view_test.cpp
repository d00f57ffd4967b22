/*
 * Checks the library view against a FakeLibrarySource, which holds the screen state and writes
 * down the actions asked of it. Data goes one way: a test edits `source.state` and notifies, and
 * the view redraws from it. Control goes the other way: a tap or key press ends up as a text in
 * `source.calls`. Pushed pages such as the sign-in page listen to the same source, so one notify
 * reaches them and the root view alike. Popped pages are deleted later, which is why tests spin
 * events after closing them.
 */
#include "ui/library/library_view.h"
#include "platform/fake_library_source.h"
#include "platform/qt_test_support.h"
#include "ui/library/discover_page.h"
#include "ui/library/message_bar.h"
#include "ui/library/mine_page.h"
#include "ui/library/pet_grid.h"
#include "ui/library/sidebar.h"
#include "ui/library/sign_in_page.h"
#include "ui/library/theme_button.h"
#include "ui/library/top_bar.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kibbo::ui {
namespace {

using test::FakeLibrarySource;

using test::tap;

class LibraryViewTest : public testing::Test {
  protected:
    LibraryViewTest() {
        view.resize(1200, 760);
        view.show();
    }
    // Edits first and notifies after, so the view sees the whole edit at once, even when several
    // fields change together.
    void change(const std::function<void(LibraryScreen&)>& edit) {
        edit(source.state);
        source.notify();
    }
    // Null when nothing is pushed or another kind of page is on top, so this also tells whether
    // the sign-in page is the one showing.
    SignInPage* signInPage() const { return dynamic_cast<SignInPage*>(view.topPage()); }

    // Declared before the view, which is built on it and listens to it, so the source outlives the
    // view.
    FakeLibrarySource source;
    LibraryView view{source};
};

TEST_F(LibraryViewTest, AMessageShowsOnceOverAPushedPage) {
    view.openLogin();
    ASSERT_NE(signInPage(), nullptr);
    source.message = "切换失败，请重试";
    source.notify();
    EXPECT_TRUE(view.messageBar()->isVisible());
    EXPECT_EQ(view.messageBar()->text().toStdString(), "切换失败，请重试");
    // Drawn above the page: the last child painted.
    EXPECT_EQ(view.children().last(), view.messageBar());
    // Showing the message takes it out of the source, so a later notify has nothing left to show
    // again.
    EXPECT_EQ(source.message, std::nullopt);
}

TEST_F(LibraryViewTest, ACloseRequestClosesEveryPushedPageOnce) {
    view.openLogin();
    // The factory is handed a function for closing the page and ignores it, so only the view
    // itself can take this page away.
    view.push([](std::function<void()>) { return new QWidget; });
    ASSERT_EQ(view.pushedCount(), 2);
    change([](LibraryScreen& s) { s.tab = 1; });
    EXPECT_EQ(view.pushedCount(), 2);  // changes alone close nothing

    // Both are set before a single notify: the pages must close and the message must still appear,
    // now over the mine tab chosen above.
    source.closeFlow = true;
    source.message = "登录已过期，请重新登录";
    source.notify();
    EXPECT_EQ(view.pushedCount(), 0);
    EXPECT_TRUE(view.minePage()->isVisibleTo(&view));
    EXPECT_EQ(view.messageBar()->text().toStdString(), "登录已过期，请重新登录");
    test::spinEvents();  // the popped pages go
}

TEST_F(LibraryViewTest, NavigationAndTheGroupSwitchCallTheirActions) {
    tap(view.sidebar()->mineItem());
    tap(view.sidebar()->discoverItem());
    // The switch is one widget with two segments, so the tap needs a point inside the wanted
    // segment.
    GroupSwitch* groups = view.topBar()->groupSwitch();
    tap(groups, groups->segmentRect(Group::people).center());
    tap(groups, groups->segmentRect(Group::pets).center());
    EXPECT_EQ(source.calls,
              (std::vector<std::string>{"setTab 1", "setTab 0", "setGroup 人物", "setGroup 宠物"}));
    EXPECT_TRUE(view.sidebar()->discoverItem()->selected());
    change([](LibraryScreen& s) { s.tab = 1; });
    EXPECT_TRUE(view.sidebar()->mineItem()->selected());
    // On the mine tab the title takes the place of the group switch. isVisibleTo() asks about the
    // widget relative to the view, not whether the window itself is on screen.
    EXPECT_FALSE(view.topBar()->groupSwitch()->isVisibleTo(&view));
    EXPECT_TRUE(view.topBar()->title()->isVisibleTo(&view));
}

TEST_F(LibraryViewTest, TheDiscoverPageFollowsTheGroupAndCategory) {
    DiscoverPage* page = view.discoverPage();
    EXPECT_EQ(page->banner()->headline().toStdString(), "定制专属宠物");
    EXPECT_EQ(page->banner()->caption().toStdString(), "把爱宠带进你的桌面~");
    ASSERT_EQ(page->pills().size(), categoriesOf(Group::pets).size());
    EXPECT_TRUE(page->pills()[0]->selected());
    EXPECT_TRUE(page->emptyText()->isVisibleTo(&view));
    EXPECT_EQ(page->emptyText()->text().toStdString(), "这里还没有小伙伴");

    // Only the category changes, yet the banner and the pills move to the people group: the group
    // shown follows from the category.
    change([](LibraryScreen& s) { s.category = Category::girl; });
    EXPECT_EQ(page->banner()->headline().toStdString(), "定制专属人物");
    EXPECT_EQ(page->banner()->caption().toStdString(), "把喜欢的TA带进你的桌面~");
    // Fetched again after the change, because the pills of the other group are now in the row.
    const auto pills = page->pills();
    ASSERT_EQ(pills.size(), categoriesOf(Group::people).size());
    for (CategoryPill* pill : pills) {
        EXPECT_EQ(pill->selected(), pill->category() == Category::girl);
    }
    tap(pills[0]);
    // The expected text is built from the pill's own label, so the check does not depend on which
    // category comes first.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"setCategory " +
                                                      std::string(labelOf(pills[0]->category()))}));

    // The custom-order entry: signed out, the mine tab and the sign-in page with its reason.
    source.calls.clear();
    tap(page->banner()->leadButton());
    // The second call comes from opening the sign-in page, which clears an old account error.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"requireLogin", "clearAccountError"}));
    auto* signIn = dynamic_cast<SignInPage*>(view.topPage());
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->subtitle()->text().toStdString(), "登录后即可定制你的专属宠物");
    view.popAll();
    test::spinEvents();
    source.calls.clear();
    // A masked phone number is what makes the account count as signed in; the same button now goes
    // straight to the order.
    change([](LibraryScreen& s) { s.account.phoneMasked = "138****0000"; });
    tap(page->banner()->leadButton());
    EXPECT_EQ(source.calls, (std::vector<std::string>{"openCustom"}));
}

TEST_F(LibraryViewTest, TheAccountChipSignsInWhenSignedOutAndOpensMineWhenSignedIn) {
    AccountChip* chip = view.topBar()->accountChip();
    EXPECT_EQ(chip->text().toStdString(), "登录");
    tap(chip);
    ASSERT_NE(signInPage(), nullptr);
    // The chip opens the page without asking for "requireLogin", unlike the banner's button.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"clearAccountError"}));

    source.calls.clear();
    change([](LibraryScreen& s) { s.account.phoneMasked = "138****0000"; });
    EXPECT_EQ(view.pushedCount(), 0);  // the sign-in page closed itself
    EXPECT_EQ(chip->text().toStdString(), "138****0000");
    tap(chip);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"setTab 1"}));
    test::spinEvents();
}

TEST_F(LibraryViewTest, TheReadyBannerAnnouncesTheDeliveredPet) {
    EXPECT_FALSE(view.readyBanner()->isVisibleTo(&view));
    change([](LibraryScreen& s) { s.readyPetName = "小橘"; });
    EXPECT_TRUE(view.readyBanner()->isVisibleTo(&view));
    EXPECT_EQ(view.readyBanner()->text().toStdString(), "你的「小橘」做好了");
    // The close button has no accessor, so it is found by its object name; a renamed object would
    // give null here.
    auto* close = view.readyBanner()->findChild<QToolButton*>("readyClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip().toStdString(), "知道了");
    close->click();
    EXPECT_EQ(source.calls, (std::vector<std::string>{"dismissReady"}));
}

TEST_F(LibraryViewTest, TheMinePageShowsTheAccountRequestsAndQuit) {
    // Signed out on purpose while an order exists, to show that the account and not an empty list
    // keeps the requests hidden.
    change([](LibraryScreen& s) {
        s.tab = 1;
        s.customs = {{"小白", "猫", "生成中", false, {}}};
    });
    MinePage* mine = view.minePage();
    EXPECT_TRUE(mine->accountCard()->signInEntry()->isVisibleTo(&view));
    EXPECT_FALSE(mine->requests()->isVisibleTo(&view));  // signed out: no request list
    EXPECT_EQ(mine->emptyText()->text().toStdString(), "还没有领养小伙伴，去广场看看吧");
    tap(mine->accountCard()->signInEntry());
    EXPECT_NE(signInPage(), nullptr);
    // The sign-in page is removed before the account is set, so the steps below deal with the mine
    // page alone.
    view.popAll();

    change([](LibraryScreen& s) {
        s.account.phoneMasked = "138****0000";
        s.accountBusy = true;
        s.accountError = "操作超时，请重试";
        s.customs = {{"小白", "猫 · 标准版", "生成中（动作 2/5）", false, {}},
                     {"阿黄", "狗", "生成失败（我们会联系你处理或退款）", true, {}}};
    });
    AccountCard* card = mine->accountCard();
    EXPECT_TRUE(card->signedInPart()->isVisibleTo(&view));
    EXPECT_EQ(card->phone()->text().toStdString(), "138****0000");
    // No sync time has been set, so the line says that nothing was synced yet, even while the
    // account is busy.
    EXPECT_EQ(card->syncLine()->text().toStdString(), "尚未同步");
    EXPECT_FALSE(card->syncButton()->isEnabled());
    EXPECT_FALSE(card->logoutButton()->isEnabled());
    EXPECT_EQ(card->error()->text().toStdString(), "操作超时，请重试");
    ASSERT_EQ(mine->requests()->rowCount(), 2);
    EXPECT_EQ(mine->requests()->rowTexts(0),
              (QStringList{QString::fromUtf8("小白"), QString::fromUtf8("猫 · 标准版"),
                           QString::fromUtf8("生成中（动作 2/5）")}));

    // Separates the two reasons for a disabled button: busy stops both sync and logout, while
    // syncing stops sync only.
    change([](LibraryScreen& s) {
        s.accountBusy = false;
        s.account.syncing = true;
    });
    EXPECT_EQ(card->syncLine()->text().toStdString(), "同步中…");
    EXPECT_FALSE(card->syncButton()->isEnabled());  // syncing
    EXPECT_TRUE(card->logoutButton()->isEnabled());
    tap(card->logoutButton());
    tap(mine->quitButton());
    EXPECT_EQ(mine->quitButton()->text().toStdString(), "退出程序");
    // Only the last entry is compared, since the earlier taps in this test have left their own
    // calls in the list.
    EXPECT_EQ(source.calls.back(), "quit");
    test::spinEvents();
}

TEST(SyncLine, LastSyncIsMonthDayHourMinuteInLocalTime) {
    AccountInfo account;
    account.phoneMasked = "1";
    EXPECT_EQ(syncLineFor(account).toStdString(), "尚未同步");
    // Built in local time and turned into milliseconds, so the expected text holds in whatever
    // time zone the test runs. Month, day and hour are padded: 7 March, 9:05 gives "03-07 09:05".
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime);
    account.lastSyncAtMs = at.toMSecsSinceEpoch();
    EXPECT_EQ(syncLineFor(account).toStdString(), "上次同步：03-07 09:05");
    // The sync time is still set, so this shows that a running sync takes precedence over the last
    // one.
    account.syncing = true;
    EXPECT_EQ(syncLineFor(account).toStdString(), "同步中…");
}

class SignInPageTest : public LibraryViewTest {
  protected:
    // Opens the page through the view and empties the call list, because opening itself records
    // "clearAccountError". The check is an EXPECT since an ASSERT cannot be used in a function
    // that returns a value; on failure the caller gets null.
    SignInPage* open(std::optional<QString> reason = std::nullopt) {
        view.openLogin(std::move(reason));
        SignInPage* page = signInPage();
        EXPECT_NE(page, nullptr);
        source.calls.clear();
        return page;
    }
};

TEST_F(SignInPageTest, OpeningClearsTheOldErrorAndShowsTheSubtitleOrReason) {
    // Written without a notify, as an error left over from an earlier attempt; the page must not
    // show it when it opens.
    source.state.accountError = "请输入6位验证码";
    SignInPage* page = open();
    EXPECT_TRUE(page->errorLine()->text().isEmpty());
    EXPECT_EQ(page->subtitle()->text().toStdString(), "手机号验证码登录，未注册将自动创建账号");
    EXPECT_EQ(page->phoneField()->maxLength(), 11);
    EXPECT_EQ(page->codeField()->maxLength(), 6);
    EXPECT_EQ(page->phoneField()->placeholderText().toStdString(), "手机号");
    EXPECT_EQ(page->codeField()->placeholderText().toStdString(), "验证码");
    EXPECT_EQ(page->backButton()->toolTip().toStdString(), "返回");
    view.popAll();

    // A reason passed to openLogin() replaces the standard subtitle.
    page = open(QString::fromUtf8("登录后即可定制你的专属宠物"));
    EXPECT_EQ(page->subtitle()->text().toStdString(), "登录后即可定制你的专属宠物");
    test::spinEvents();
}

TEST_F(SignInPageTest, TheFieldsGoToTheModelAsTypedAndItsErrorShows) {
    SignInPage* page = open();
    // Twelve characters go in and the field keeps eleven, so the last zero is lost and "
    // 1380000000" remains. The two blanks in the expected "sendCode  1380000000" are the separator
    // and the typed one. The page neither trims nor checks the number.
    page->phoneField()->insert(" 13800000000");
    page->codeField()->insert("12345");
    page->codeButton()->click();
    page->signInButton()->click();
    test::pressKey(page->codeField(), Qt::Key_Return);
    // "login" appears twice: once for the button and once for Return in the code field, both with
    // phone and code joined by a bar.
    EXPECT_EQ(source.calls,
              (std::vector<std::string>{"sendCode  1380000000", "login  1380000000|12345",
                                        "login  1380000000|12345"}));
    change([](LibraryScreen& s) { s.accountError = "请输入6位验证码"; });
    EXPECT_EQ(page->errorLine()->text().toStdString(), "请输入6位验证码");
    EXPECT_EQ(page->errorLine()->height(), 22);  // the same room with or without an error
}

TEST_F(SignInPageTest, TheCodeButtonFollowsTheCountdownAndBusyStopsBothButtons) {
    SignInPage* page = open();
    EXPECT_EQ(page->codeButton()->text().toStdString(), "获取验证码");
    EXPECT_TRUE(page->codeButton()->isEnabled());

    // The page only displays the number it is given: any wait above zero disables the button, and
    // zero restores label and button.
    change([](LibraryScreen& s) { s.codeWait = 60; });
    EXPECT_EQ(page->codeButton()->text().toStdString(), "60秒后重发");
    EXPECT_FALSE(page->codeButton()->isEnabled());
    change([](LibraryScreen& s) { s.codeWait = 1; });
    EXPECT_EQ(page->codeButton()->text().toStdString(), "1秒后重发");
    change([](LibraryScreen& s) { s.codeWait = 0; });
    EXPECT_EQ(page->codeButton()->text().toStdString(), "获取验证码");
    EXPECT_TRUE(page->codeButton()->isEnabled());

    // The wait is zero at this point, so it is the running call alone that disables the code
    // button.
    change([](LibraryScreen& s) { s.accountBusy = true; });
    EXPECT_FALSE(page->codeButton()->isEnabled());
    EXPECT_FALSE(page->signInButton()->isEnabled());
    EXPECT_TRUE(page->signInButton()->spinner());
    page->codeField()->insert("123456");
    test::pressKey(page->codeField(), Qt::Key_Return);  // ignored while a call runs
    // The list has been empty since open(), so the Return above sent nothing.
    EXPECT_TRUE(source.calls.empty());

    change([](LibraryScreen& s) { s.accountBusy = false; });
    EXPECT_TRUE(page->signInButton()->isEnabled());
    EXPECT_FALSE(page->signInButton()->spinner());
}

TEST_F(SignInPageTest, ASignedInAccountClosesThePageOnceAndReleasesItsListener) {
    open();
    view.push([](std::function<void()>) { return new QWidget; });  // a page above it
    // Counted while the sign-in page is listening, so the drop by one below is that page letting
    // go.
    const std::size_t listening = source.listenerCount();
    change([](LibraryScreen& s) { s.account.phoneMasked = "138****0000"; });
    // The polite pop only closes the page on top, which is not the sign-in page.
    EXPECT_EQ(view.pushedCount(), 2);
    EXPECT_EQ(source.listenerCount(), listening - 1);
    // A second account change must not pop anything either: the page has stopped listening, so it
    // cannot close the page above it by a late pop.
    change([](LibraryScreen& s) { s.account.phoneMasked = "139****0000"; });
    EXPECT_EQ(view.pushedCount(), 2);
    view.popAll();
    test::spinEvents();

    // Reset without a notify, just so that the next page opens signed out and the change after it
    // is a fresh sign-in.
    source.state.account.phoneMasked.reset();
    open();
    change([](LibraryScreen& s) { s.account.phoneMasked = "138****0000"; });
    EXPECT_EQ(view.pushedCount(), 0);
    test::spinEvents();
    EXPECT_EQ(source.listenerCount(), 1);  // the root view's own
}

}  // namespace
}  // namespace kibbo::ui
