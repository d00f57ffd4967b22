/*
 * Drives PlanModel through loading plans, choosing one and creating an order, then
 * CustomPayBackend, which repeats an order and reads its status. The fixture answers requests from
 * `replies`, keyed by path, and nothing arrives until the loop runs. A test therefore starts a
 * call, runs the loop, and only then reads the future or the model's state.
 */
#include "app/main_window/custom_flow/plan_model.h"

#include "app/custom_flow_fixture.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

const char* kPlansPath = "/api/kibbo/custom/plans";
const char* kOrderPath = "/api/kibbo/custom/requests/9/order";
const char* kPlans = R"([{"code":"standard","name":"标准版","price_cents":2990},)"
                     R"({"code":"pro","name":"尊享版","price_cents":9900}])";
const char* kOrder = R"({"order_no":"KB1","amount_cents":2990,"code_url":"c","expires_in":300})";

class PlanModelTest : public testing::Test, protected test::CustomFlowFixture {
  protected:
    // The request's id is 9, which is what makes its orders go to kOrderPath.
    std::unique_ptr<PlanModel> modelFor(std::optional<std::string> planCode) {
        CustomRequestInfo request;
        request.id = 9;
        request.name = "团子";
        request.planCode = std::move(planCode);
        return std::make_unique<PlanModel>(service, request);
    }
    // Runs the loop to its end before reading the result, so it suits orders that get an answer.
    // The test with a hanging order calls createOrder() itself.
    std::optional<PayOrder> order(PlanModel& model) {
        Future<std::optional<PayOrder>> made = model.createOrder();
        loop.runUntilIdle();
        return made.value();
    }
};

TEST_F(PlanModelTest, LoadingChoosesTheRequestsOwnPlanElseTheFirst) {
    replies[kPlansPath] = ok(kPlans);
    // "gold" is not among kPlans, so it falls back to the first plan, "standard", just as a
    // request without a plan does.
    const struct {
        std::optional<std::string> own;
        std::optional<std::string> chosen;
    } rows[] = {{"pro", "pro"}, {"gold", "standard"}, {std::nullopt, "standard"}};
    for (const auto& row : rows) {
        auto model = modelFor(row.own);
        model->load();
        EXPECT_TRUE(model->loading());
        loop.runUntilIdle();
        EXPECT_FALSE(model->loading());
        EXPECT_EQ(model->selectedCode(), row.chosen);
        ASSERT_NE(model->selected(), nullptr);
    }

    // A valid choice survives a reload; an empty list chooses nothing.
    auto model = modelFor(std::nullopt);
    model->load();
    loop.runUntilIdle();
    // The request names no plan, so a reload that dropped the choice would go back to "standard"
    // and show here.
    model->select("pro");
    model->load();
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedCode(), "pro");
    replies[kPlansPath] = ok("[]");
    auto empty = modelFor("pro");
    empty->load();
    loop.runUntilIdle();
    EXPECT_EQ(empty->selected(), nullptr);
    EXPECT_FALSE(empty->error());
}

TEST_F(PlanModelTest, AFailedLoadShowsItsMessage) {
    // No reply is set for the plans path, so this load ends in the network message.
    auto model = modelFor(std::nullopt);
    model->load();
    loop.runUntilIdle();
    EXPECT_EQ(model->error(), "网络连接失败，请稍后再试");
    EXPECT_TRUE(model->plans().empty());
    EXPECT_FALSE(model->loading());
}

TEST_F(PlanModelTest, OrdersAreMadeForTheSelectedPlanOnceAtATime) {
    replies[kPlansPath] = ok(kPlans);
    auto model = modelFor(std::nullopt);
    EXPECT_FALSE(order(*model)) << "nothing selected yet";
    model->load();
    loop.runUntilIdle();
    model->select("pro");
    // With no answer set, the order stays open until http.reply() below completes it by hand.
    http.answer = nullptr;  // the order hangs
    Future<std::optional<PayOrder>> first = model->createOrder();
    loop.flush();
    EXPECT_TRUE(model->ordering());
    // The choice is frozen while an order is under way, so the selected plan stays the one being
    // paid for.
    model->select("standard");
    EXPECT_EQ(model->selectedCode(), "pro");
    Future<std::optional<PayOrder>> second = model->createOrder();
    loop.flush();
    EXPECT_FALSE(second.value()) << "a second press while ordering";
    // The last request sent must be the first order: the refused second press sent none, or this
    // reply would go to the wrong one.
    http.reply(http.sent.size() - 1, 200, ok(kOrder).body);
    loop.flush();
    EXPECT_EQ(first.value(), (PayOrder{"KB1", 2990, "c", 300}));
    EXPECT_EQ(bodiesTo(kOrderPath), (std::vector<Json>{Json{{"plan_code", "pro"}}}));
    EXPECT_FALSE(model->ordering());
}

TEST_F(PlanModelTest, RefusedOrders) {
    replies[kPlansPath] = ok(kPlans);
    // `planLoads` counts plan and order requests together: one load and one order make 2, and the
    // second load after 5013 makes 3.
    const struct {
        int code;
        bool alreadyPaid;
        std::size_t planLoads;
    } rows[] = {{5011, true, 2}, {5013, false, 3}, {1001, false, 2}};
    for (const auto& row : rows) {
        http.sent.clear();
        auto model = modelFor(std::nullopt);
        model->load();
        loop.runUntilIdle();
        replies[kOrderPath] = refusal(row.code, "换一个", "null");
        EXPECT_FALSE(order(*model)) << row.code;
        EXPECT_EQ(model->alreadyPaid(), row.alreadyPaid) << row.code;
        // The order's message is still there after 5013 has reloaded the plans, since order() runs
        // the loop until that is over.
        EXPECT_EQ(model->error(), "换一个") << row.code;
        EXPECT_FALSE(model->ordering());
        // The 5013 answer fetches the plans again.
        EXPECT_EQ(bodiesTo(kPlansPath).size() + bodiesTo(kOrderPath).size(), row.planLoads)
            << row.code;
    }
}

TEST_F(PlanModelTest, TheBackendOrdersTheSamePlanAgainAndReadsStatuses) {
    replies[kOrderPath] = ok(kOrder);
    replies["/api/kibbo/custom/orders/KB1"] = ok(R"({"status":"refunded"})");
    CustomPayBackend backend(service, 9, "pro");
    Future<PayOrder> again = backend.reorder();
    Future<PayStatus> status = backend.status("KB1");
    loop.runUntilIdle();
    EXPECT_EQ(again.value().orderNo, "KB1");
    EXPECT_EQ(bodiesTo(kOrderPath), (std::vector<Json>{Json{{"plan_code", "pro"}}}));
    EXPECT_EQ(status.value(), PayStatus::refunded);
}

}  // namespace
}  // namespace kibbo
