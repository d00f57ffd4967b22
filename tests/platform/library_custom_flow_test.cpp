/*
 * Walks the custom-order pages from form through plans and payment to confirmation by tapping
 * their widgets, with canned HTTP replies keyed by path. The helpers build on one another:
 * planPage() starts from filledForm(), and order() needs the page planPage() returned. Countdown
 * and status queries move when a test advances the loop, and settle() must follow a tap before the
 * next page is looked up. Results are read from the top page, the number of pushed pages, the
 * bodies posted and the calls the source recorded.
 */
#include "app/custom_flow_fixture.h"
#include "platform/fake_library_source.h"
#include "platform/qt_test_support.h"
#include "ui/library/custom_form_page.h"
#include "ui/library/library_view.h"
#include "ui/library/payment_page.h"
#include "ui/library/photo_tile.h"
#include "ui/library/plan_page.h"
#include "ui/library/round_card.h"
#include "ui/library/theme_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kibbo::ui {
namespace {

using namespace std::chrono_literals;
using test::tap;

// The custom-order pages over the scripted service, in a signed-in window.
class LibraryCustomFlowTest : public testing::Test, protected test::CustomFlowFixture {
  protected:
    // Base and members are built before this body runs, so the view already holds its source when
    // the services and the account are filled in. The replies are only defaults: a test overwrites
    // one before the step that asks for it.
    LibraryCustomFlowTest() {
        source.deps = &deps;
        // A masked phone number is what makes the account count as signed in; the signed-out test
        // clears it again.
        source.state.account.phoneMasked = "138****0000";
        view.resize(1200, 760);
        // isVisible() is true only for a widget whose ancestors are all shown, so the later checks
        // on the QR code need the window shown.
        view.show();
        replies["/api/kibbo/custom/requests"] =
            ok(R"({"id":9,"name":"团子","species":"cat","status":"draft"})");
        replies["/api/kibbo/custom/plans"] =
            ok(R"([{"code":"standard","name":"标准版","price_cents":2990},)"
               R"({"code":"pro","name":"尊享版","price_cents":9900,"icon":"pro"}])");
        // These figures return in the payment page's texts: 9900 cents as ¥99 and 300 seconds as
        // 05:00.
        replies["/api/kibbo/custom/requests/9/order"] =
            ok(R"({"order_no":"KB1","amount_cents":9900,"code_url":"http://x/pay/KB1",)"
               R"("expires_in":300})");
        replies["/api/kibbo/custom/orders/KB1"] = ok(R"({"status":"pending"})");
    }
    // Null when the top page is of another type, so comparing with nullptr tells which page is
    // showing.
    template <class Page>
    Page* top() const {
        return dynamic_cast<Page*>(view.topPage());
    }
    // Settles what the pages started; the payment page's timer is left alone.
    void settle() {
        // Handling Qt events can queue new work on the loop, hence the second flush after them.
        loop.flush();
        test::spinEvents();
        loop.flush();
    }
    // Leaves the form ready to send, with a two-character name and two photos. The picker is
    // answered after addPhotos() has asked it, and settling lets both tiles appear. Null when the
    // entry did not open the form.
    CustomFormPage* filledForm() {
        view.openCustom();
        auto* form = top<CustomFormPage>();
        if (form != nullptr) {
            form->model().setName("团子");
            form->model().addPhotos();
            picker.choose({"1", "2"});
            settle();
        }
        return form;
    }
    // The filled form sent on: the plans of the filed request.
    PlanPage* planPage() {
        CustomFormPage* form = filledForm();
        if (form == nullptr) {
            return nullptr;
        }
        tap(form->nextButton());
        settle();
        // Null when filing the request did not lead to the plans, so callers assert on it before
        // tapping further.
        return top<PlanPage>();
    }
    // The chosen plan ordered: the payment page, when the order needs one.
    PaymentPage* order(PlanPage* plans) {
        tap(plans->orderButton());
        settle();
        return top<PaymentPage>();
    }

    // Declared before the view, which refers to it and is therefore destroyed first.
    test::FakeLibrarySource source;
    LibraryView view{source};
};

TEST_F(LibraryCustomFlowTest, TheFormShowsItsRulesAndClosingItReloadsTheList) {
    view.openCustom();
    auto* form = top<CustomFormPage>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->counter()->text().toStdString(), "0/8");
    EXPECT_FALSE(form->nextButton()->isEnabled());
    // The size is asserted before the chips are indexed, as a failed EXPECT would carry on into
    // [1].
    ASSERT_EQ(form->groupChips().size(), 2u);
    EXPECT_FALSE(form->groupChips()[1]->isEnabled());
    EXPECT_EQ(form->groupChips()[1]->note().toStdString(), "即将开放");
    // The pets' species without "全部"; only cats and dogs are open.
    std::vector<std::string> species;
    for (ChoiceChip* chip : form->speciesChips()) {
        // Text and state go into one string, so a single comparison covers the order, the wording
        // and which chips are closed.
        species.push_back(chip->text().toStdString() + (chip->isEnabled() ? "" : " off"));
    }
    EXPECT_EQ(species, (std::vector<std::string>{"狗狗", "猫咪", "其他宠物 off"}));
    EXPECT_TRUE(form->speciesChips()[1]->chosen());
    EXPECT_TRUE(form->addTile()->wide());

    // Nine characters, 27 bytes in UTF-8: the limit counts characters, and the name is kept
    // over-long with an error instead of being cut.
    form->model().setName("团子团子团子团子团");
    EXPECT_EQ(form->counter()->text().toStdString(), "9/8");
    EXPECT_EQ(form->nameError()->text().toStdString(), "名字最多 8 个字");

    tap(form->backButton());
    settle();
    EXPECT_EQ(view.pushedCount(), 0);
    // The exact list also shows that opening and editing the form asked nothing of the source.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"loadCustoms"}));
}

TEST_F(LibraryCustomFlowTest, PhotosShowAsTilesWithTheAddTileAfterThem) {
    CustomFormPage* form = filledForm();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->photoTiles().size(), 2u);
    EXPECT_FALSE(form->addTile()->wide());
    EXPECT_TRUE(form->nextButton()->isEnabled());
    tap(form->photoTiles()[0]->removeButton());
    settle();
    EXPECT_EQ(form->photoTiles().size(), 1u);
}

TEST_F(LibraryCustomFlowTest, FromTheFormToThePaidRequestAndTheMineTab) {
    PlanPage* plans = planPage();
    ASSERT_NE(plans, nullptr) << "the filed request opens its plans above the form";
    ASSERT_EQ(plans->planCards().size(), 2u);
    // The first plan is chosen before any tap, so the order below has to carry the tapped plan to
    // prove the choice counts.
    EXPECT_EQ(plans->chosenLine()->text().toStdString(), "已选 标准版");
    tap(plans->planCards()[1]);
    EXPECT_EQ(plans->chosenLine()->text().toStdString(), "已选 尊享版");
    PaymentPage* payment = order(plans);
    ASSERT_NE(payment, nullptr);
    // Comparing the whole list proves that exactly one order was posted.
    EXPECT_EQ(bodiesTo("/api/kibbo/custom/requests/9/order"),
              (std::vector<Json>{Json{{"plan_code", "pro"}}}));
    EXPECT_EQ(payment->amount()->text().toStdString(), "¥99");
    EXPECT_FALSE(payment->qrCode()->pixmap().isNull());
    EXPECT_EQ(payment->countdown()->text().toStdString(), "二维码 05:00 后过期");
    // 300 s less 2 s leaves 298 s, shown as 04:58. The order is still pending, so the page stays.
    loop.advance(2s);
    settle();
    EXPECT_EQ(payment->countdown()->text().toStdString(), "二维码 04:58 后过期");
    EXPECT_TRUE(source.calls.empty());

    // Changed before time moves on, so a status query made in the next two seconds finds the order
    // paid.
    replies["/api/kibbo/custom/orders/KB1"] = ok(R"({"status":"paid"})");
    loop.advance(2s);
    settle();
    auto* submitted = top<SubmittedPage>();
    ASSERT_NE(submitted, nullptr) << "paid: the payment page gives way to the confirmation";
    // Form, plans and confirmation; a payment page left underneath would make it four.
    EXPECT_EQ(view.pushedCount(), 3);
    tap(submitted->showMineButton());
    settle();
    EXPECT_EQ(view.pushedCount(), 0);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"setTab 1"}));
}

TEST_F(LibraryCustomFlowTest, LeavingThePaymentKeepsTheOrderAndReloadsTheList) {
    PlanPage* plans = planPage();
    ASSERT_NE(plans, nullptr);
    PaymentPage* payment = order(plans);
    ASSERT_NE(payment, nullptr);
    tap(payment->backButton());
    settle();
    // Compared by pointer: this is the same plan page uncovered again, not a new one.
    EXPECT_EQ(top<PlanPage>(), plans);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"loadCustoms"}));
    // Ordering again makes a new order for the same request.
    EXPECT_NE(order(plans), nullptr);
    EXPECT_EQ(bodiesTo("/api/kibbo/custom/requests/9/order").size(), 2u);
}

TEST_F(LibraryCustomFlowTest, AnExpiredCodeIsReplacedByAFreshOrder) {
    PlanPage* plans = planPage();
    ASSERT_NE(plans, nullptr);
    PaymentPage* payment = order(plans);
    ASSERT_NE(payment, nullptr);
    // Exactly the expires_in of the order, so the code already counts as expired when the
    // countdown reaches zero.
    loop.advance(300s);
    settle();
    EXPECT_TRUE(payment->refreshButton()->isVisible());
    EXPECT_FALSE(payment->qrCode()->isVisible());
    EXPECT_FALSE(payment->countdown()->isVisible());

    // Replaced before the tap; the new order number is what tells a fresh order from the old one
    // shown again.
    replies["/api/kibbo/custom/requests/9/order"] =
        ok(R"({"order_no":"KB2","amount_cents":9900,"code_url":"http://x/pay/KB2",)"
           R"("expires_in":300})");
    tap(payment->refreshButton());
    settle();
    EXPECT_TRUE(payment->qrCode()->isVisible());
    EXPECT_EQ(payment->countdown()->text().toStdString(), "二维码 05:00 后过期");
    EXPECT_EQ(payment->model().order().orderNo, "KB2");
}

TEST_F(LibraryCustomFlowTest, AnAlreadyPaidRequestSkipsThePayment) {
    PlanPage* plans = planPage();
    ASSERT_NE(plans, nullptr);
    // The plans are already open, so only the order itself meets the refusal.
    replies["/api/kibbo/custom/requests/9/order"] =
        HttpReply{409, R"({"code":5011,"message":"这个定制已经支付过了","data":null})"};
    EXPECT_EQ(order(plans), nullptr);
    EXPECT_NE(top<SubmittedPage>(), nullptr);
    EXPECT_EQ(view.pushedCount(), 2) << "the plan page was replaced";
}

TEST_F(LibraryCustomFlowTest, SignedOutTheEntryAsksForASignInWithItsReason) {
    source.state.account.phoneMasked.reset();
    view.openCustom();
    EXPECT_EQ(top<CustomFormPage>(), nullptr);
    // No settle() is needed: the page is pushed within openCustom() itself, and the check above
    // shows that it is not the form.
    EXPECT_EQ(view.pushedCount(), 1);
    EXPECT_EQ(source.calls.front(), "requireLogin");
}

}  // namespace
}  // namespace kibbo::ui
