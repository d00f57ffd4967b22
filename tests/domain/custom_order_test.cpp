/*
 * Checks how a custom pet request and its status are read from JSON. A request needs an integer
 * id, a name, a known species and a known status; the optional keys read as none when they are of
 * the wrong type. The list reader applies the same needs item by item and keeps the good items in
 * their order.
 */
#include "domain/custom_order.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

TEST(CustomOrderTest, WireValuesMatchExactly) {
    EXPECT_EQ(customStatusFromWire("pending_payment"), CustomStatus::pendingPayment);
    EXPECT_EQ(customStatusFromWire("delivered"), CustomStatus::delivered);
    // Matching is exact: a capital letter, camel case or a trailing space makes a status unknown,
    // which reads as none.
    for (const char* other : {"pending", "Paid", "pendingPayment", "", "paid "}) {
        EXPECT_FALSE(customStatusFromWire(other)) << other;
    }
}

TEST(CustomOrderTest, ARequestReadsEveryKeyAndIgnoresTheExtraOnes) {
    const auto request = CustomRequestInfo::fromJson(*parseJson(
        R"({"id":7,"name":"团子","species":"cat","status":"generating","plan_code":"pro",)"
        R"("plan_name":"尊享版","cover_url":"https://x/c.jpg","pet_id":"custom-7-a",)"
        R"("stage":"refs","stage_done":1,"stage_total":3,"price_cents":9900,"order_no":"n",)"
        R"("fail_reason":null})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 7);
    EXPECT_EQ(request->name, "团子");
    EXPECT_EQ(request->species, Species::cat);
    EXPECT_EQ(request->status, CustomStatus::generating);
    EXPECT_EQ(request->planCode, "pro");
    EXPECT_EQ(request->planName, "尊享版");
    EXPECT_EQ(request->coverUrl, "https://x/c.jpg");
    EXPECT_EQ(request->petId, "custom-7-a");
    EXPECT_EQ(request->stage, "refs");
    EXPECT_EQ(request->stageDone, 1);
    EXPECT_EQ(request->stageTotal, 3);
    // The text joins the status, the stage and the progress, here stage refs with 1 of 3 done.
    EXPECT_EQ(request->statusText(), "生成中（参考图 1/3）");
}

TEST(CustomOrderTest, OptionalKeysOfTheWrongTypeReadAsNone) {
    const auto request = CustomRequestInfo::fromJson(*parseJson(
        R"({"id":1,"name":"a","species":"dog","status":"paid","plan_code":5,"plan_name":[],)"
        R"("cover_url":{},"stage":1,"stage_done":"2","stage_total":2.0})"));
    ASSERT_TRUE(request);
    // Sets just the four required keys, so comparing whole objects proves that each mistyped
    // optional key was left at its default.
    CustomRequestInfo plain;
    plain.id = 1;
    plain.name = "a";
    plain.species = Species::dog;
    plain.status = CustomStatus::paid;
    EXPECT_EQ(*request, plain);
}

TEST(CustomOrderTest, OnlyCustomPetIdsAreKept) {
    // The prefix is 7 characters, so 57 more make 64, the longest id kept; one more letter drops
    // the id.
    const std::string longest = "custom-" + std::string(57, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"custom-7", true},  {longest, true},       {longest + "a", false},   {"custom-", false},
        {"paid-cat", false}, {"custom-Cat", false}, {"custom-a/../b", false}, {"xcustom-a", false},
    };
    for (const auto& [id, kept] : cases) {
        Json item = *parseJson(R"({"id":1,"name":"a","species":"cat","status":"delivered"})");
        item["pet_id"] = id;
        const auto request = CustomRequestInfo::fromJson(item);
        ASSERT_TRUE(request) << id << ": a bad pet id leaves the rest of the request";
        EXPECT_EQ(request->petId.has_value(), kept) << id;
    }
}

TEST(CustomOrderTest, ListsKeepTheItemsThatReadInOrder) {
    // Of the ten items the first and the last survive. The others fail on one point each, such as
    // the unknown status pending, the unknown species fish, the id 4.0 or a missing key.
    const auto list = customRequestsFrom(*parseJson(R"([
        {"id":1,"name":"a","species":"cat","status":"paid"},
        "text",
        {"id":2,"name":"b","species":"cat","status":"pending"},
        {"id":3,"name":"c","species":"fish","status":"paid"},
        {"id":4.0,"name":"d","species":"cat","status":"paid"},
        {"name":"e","species":"cat","status":"paid"},
        {"id":5,"species":"cat","status":"paid"},
        {"id":6,"name":"f","status":"paid"},
        {"id":7,"name":"g","species":"cat"},
        {"id":8,"name":"h","species":"girl","status":"refunded"}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 8);
    EXPECT_TRUE(customRequestsFrom(*parseJson(R"({"id":1})")).empty());
}

}  // namespace
}  // namespace kibbo
