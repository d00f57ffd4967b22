/*
 * Drives a real MainWindowView over a real MainWindowModel, with the pet window link faked and
 * time moved by hand through a ManualLoop. A test puts the reply it wants into `link`, types into
 * the page and clicks, lets the loop run, and then reads the texts on the page and the calls the
 * link recorded. The reply has to be set before the click that asks for it, and results are read
 * after the loop has run.
 */
#include "app/main_window/main_window_model.h"
#include "core/async/manual_loop.h"
#include "platform/fake_pet_window_link.h"
#include "platform/qt_test_support.h"
#include "ui/library/library_view.h"
#include "ui/library/main_window_view.h"
#include "ui/library/sign_in_page.h"
#include "ui/library/theme_button.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kibbo::ui {
namespace {

class SignInWithModel : public testing::Test {
  protected:
    SignInWithModel() {
        view.resize(1200, 760);
        view.show();
        view.screens()->openLogin();
        // The cast gives null if the page on top is of another type, and the helpers below use
        // `page` without a check.
        page = dynamic_cast<SignInPage*>(view.screens()->topPage());
    }
    // Pages are popped while the view and the model still exist; the spin then lets widgets
    // waiting for deletion go before the members are destroyed.
    ~SignInWithModel() override {
        view.screens()->popAll();
        test::spinEvents();
    }
    void type(const char* phone, const char* code) {
        page->phoneField()->setText(QString::fromUtf8(phone));
        page->codeField()->setText(QString::fromUtf8(code));
    }
    std::string error() const { return page->errorLine()->text().toStdString(); }
    std::string codeButton() const { return page->codeButton()->text().toStdString(); }

    // The order matters: the model is built on `link`, `catalog` and `requests`, and the view on
    // the model, so destruction in reverse takes the view first.
    ManualLoop loop;
    test::FakePetWindowLink link;
    NoCatalog catalog;
    NoCustomRequests requests;
    MainWindowModel model{link, [] { return std::vector<PetPtr>{}; }, catalog, requests};
    MainWindowView view{model};
    SignInPage* page = nullptr;
};

struct FormRow {
    const char* name;
    const char* phone;
    const char* code;
    const char* error;  // "" when the form goes through
};

class SignInForm : public SignInWithModel, public testing::WithParamInterface<FormRow> {};

TEST_P(SignInForm, TheFormIsCheckedBeforeAnythingIsSent) {
    const FormRow& row = GetParam();
    ASSERT_NE(page, nullptr);
    type(row.phone, row.code);
    page->signInButton()->click();
    loop.runUntilIdle();
    EXPECT_EQ(error(), row.error);
    // A row with an error text expects no call at all, and a row with "" expects at least one.
    EXPECT_EQ(link.calls.empty(), *row.error != '\0');
}

// " 12345" has six characters but only five digits, so length alone does not pass. In the row with
// both fields bad, the phone's message wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignInForm,
    testing::Values(FormRow{"valid", "13800000000", "123456", ""},
                    FormRow{"codeWithSpaces", "13800000000", " 12345", "请输入6位验证码"},
                    FormRow{"secondDigitTwo", "12800000000", "123456", "请输入正确的手机号"},
                    FormRow{"tenDigits", "1380000000", "123456", "请输入正确的手机号"},
                    FormRow{"fiveDigitCode", "13800000000", "12345", "请输入6位验证码"},
                    FormRow{"bothBadPhoneFirst", "12800000000", "12345", "请输入正确的手机号"},
                    FormRow{"lettersInCode", "13800000000", "12a456", "请输入6位验证码"}),
    [](const testing::TestParamInfo<FormRow>& info) { return std::string(info.param.name); });

TEST_F(SignInWithModel, ABadNumberNeverAsksForACode) {
    // Eleven characters, the length of a full number, so only the letter at the end is wrong.
    type("1380000000x", "");
    page->codeButton()->click();
    loop.runUntilIdle();
    EXPECT_EQ(error(), "请输入正确的手机号");
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(SignInWithModel, TheCodeButtonCountsDownOnceASecondAndComesBack) {
    link.smsReply = {true, "", 60};
    type("13800000000", "");
    page->codeButton()->click();
    loop.flush();
    EXPECT_EQ(link.calls, (std::vector<std::string>{"sendSms 13800000000"}));
    EXPECT_EQ(codeButton(), "60秒后重发");
    EXPECT_FALSE(page->codeButton()->isEnabled());

    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(codeButton(), "59秒后重发");
    page->codeButton()->click();  // disabled: nothing is sent
    // 59 seconds are left here, so 58 more bring the text to 1, and the next second brings back
    // the plain label.
    loop.advance(std::chrono::seconds(58));
    EXPECT_EQ(codeButton(), "1秒后重发");
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(codeButton(), "获取验证码");
    EXPECT_TRUE(page->codeButton()->isEnabled());
    EXPECT_EQ(link.calls.size(), 1u);

    // The countdown lives in the model: a page opened again shows it still running.
    link.smsReply = {false, "发送太频繁", 30};
    // A refused request still starts the wait that came with it, here 30 seconds.
    page->codeButton()->click();
    loop.flush();
    EXPECT_EQ(error(), "发送太频繁");
    EXPECT_EQ(codeButton(), "30秒后重发");
    view.screens()->popAll();
    test::spinEvents();
    // Ten seconds pass with no page open, so the new page starts at 30 - 10 = 20.
    loop.advance(std::chrono::seconds(10));
    view.screens()->openLogin();
    page = dynamic_cast<SignInPage*>(view.screens()->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(codeButton(), "20秒后重发");
    EXPECT_TRUE(error().empty());  // opening cleared the old error
}

TEST_F(SignInWithModel, AReplyWithoutAWaitStartsNoCountdown) {
    link.smsReply = {true, "", 0};
    type("13800000000", "");
    page->codeButton()->click();
    loop.runUntilIdle();
    EXPECT_EQ(codeButton(), "获取验证码");
    EXPECT_TRUE(page->codeButton()->isEnabled());
}

TEST_F(SignInWithModel, AFailedSignInStaysWithItsMessageAndASuccessClosesThePage) {
    link.loginReply = {false, "操作超时，请重试", std::nullopt};
    type("13800000000", "123456");
    test::pressKey(page->codeField(), Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_EQ(error(), "操作超时，请重试");
    EXPECT_EQ(view.screens()->topPage(), page);

    link.loginReply = {true, "", std::nullopt};
    // The account is in place before the click, so that the successful reply finds someone signed
    // in.
    link.account = AccountView{};
    link.account->phoneMasked = "138****0000";
    page->signInButton()->click();
    loop.runUntilIdle();
    EXPECT_EQ(view.screens()->pushedCount(), 0);
    EXPECT_EQ(link.calls.size(), 2u);
}

}  // namespace
}  // namespace kibbo::ui
