/*
 * Checks how prices are shown and how plans and payment orders are read from JSON. Plans and
 * orders are refused when a required key is missing or mistyped, whereas a payment status that is
 * not recognised reads as pending.
 */
#include "domain/custom_plan.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

TEST(CustomPlanTest, PricesInYuan) {
    // Whole yuan are shown without decimals and other amounts with two, so 105 cents gives ¥1.05
    // and 2990 gives ¥29.90 with its closing zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "¥0.01"}, {100, "¥1"}, {2990, "¥29.90"}, {9900, "¥99"}, {105, "¥1.05"}, {0, "¥0"}};
    for (auto [cents, text] : cases) {
        EXPECT_EQ(yuan(cents), text) << cents;
    }
}

TEST(CustomPlanTest, PlansReadWithDefaultsAndMalformedOnesDropped) {
    auto plan = CustomPlan::fromJson(*parseJson(
        R"({"code":"pro","name":"尊享版","price_cents":9900,"tags":["a",1,"b"],"badge":"",)"
        R"("icon":"pro","fidelity":"98"})"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(plan->subtitle, "");
    EXPECT_EQ(plan->fidelity, 0) << "a text is not an integer";
    EXPECT_FALSE(plan->badge) << "an empty badge is none";
    EXPECT_EQ(plan->tier, "pro");
    EXPECT_EQ(plan->priceText(), "¥99");
    // tier is taken from the icon key; gold is no known tier, so it becomes standard.
    EXPECT_EQ(
        CustomPlan::fromJson(*parseJson(R"({"code":"s","name":"n","price_cents":1,"icon":"gold"})"))
            ->tier,
        "standard");
    // code, name and price_cents are required, and the price must be an integer, so 1.5 is refused
    // instead of rounded.
    for (const char* bad :
         {R"("plan")", R"({"name":"n","price_cents":1})", R"({"code":"c","price_cents":1})",
          R"({"code":"c","name":"n"})", R"({"code":"c","name":"n","price_cents":1.5})"}) {
        EXPECT_FALSE(CustomPlan::fromJson(*parseJson(bad))) << bad;
    }
}

TEST(CustomPlanTest, OrdersNeedAllFourKeysAndUnknownStatusesArePending) {
    EXPECT_EQ(
        PayOrder::fromJson(*parseJson(
            R"({"order_no":"KB1","amount_cents":2990,"code_url":"http://x/pay/KB1","expires_in":300})")),
        (PayOrder{"KB1", 2990, "http://x/pay/KB1", 300}));
    EXPECT_FALSE(
        PayOrder::fromJson(*parseJson(R"({"order_no":"KB1","amount_cents":2990,"code_url":"u"})")));
    EXPECT_FALSE(PayOrder::fromJson(
        *parseJson(R"({"order_no":1,"amount_cents":2990,"code_url":"u","expires_in":300})")));
    // A status in the wrong case, a missing key and even a list count as pending, so none of these
    // answers is taken for a payment.
    const std::pair<const char*, PayStatus> statuses[] = {
        {R"({"status":"paid"})", PayStatus::paid},
        {R"({"status":"expired"})", PayStatus::expired},
        {R"({"status":"failed"})", PayStatus::failed},
        {R"({"status":"refunded"})", PayStatus::refunded},
        {R"({"status":"PAID"})", PayStatus::pending},
        {R"({})", PayStatus::pending},
        {R"([1])", PayStatus::pending},
    };
    for (auto [json, status] : statuses) {
        EXPECT_EQ(payStatusFromJson(*parseJson(json)), status) << json;
    }
}

}  // namespace
}  // namespace kibbo
