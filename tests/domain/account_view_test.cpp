/*
 * Pins how AccountView and AccountReply are written to and read from JSON. Each test first checks
 * the exact text, then reads it back, then runs a table of raw texts through fromJson, where
 * nullopt means that the whole object is refused.
 */
#include "domain/account_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

TEST(AccountView, RoundTripsAndReadsItsJsonByTheChannelRules) {
    const AccountView in{"138****8000", "用户8000", fromEpochMs(1767603600123), true};
    EXPECT_EQ(
        in.toJson().dump(),
        R"({"phoneMasked":"138****8000","name":"用户8000","lastSyncAt":1767603600123,"syncing":true})");
    EXPECT_EQ(AccountView::fromJson(in.toJson()), in);
    EXPECT_EQ(AccountView::signedOut().toString(),
              R"(AccountView({"phoneMasked":null,"name":null,"lastSyncAt":null,"syncing":false}))");

    struct Row {
        const char* json;
        std::optional<AccountView> view;
    };
    // A lastSyncAt or syncing of the wrong type falls back to its default, so 1.5 and 1 still give
    // the signed-out view, while a mistyped phoneMasked or name refuses the object.
    const std::vector<Row> rows = {
        {R"({})", AccountView::signedOut()},
        {R"({"lastSyncAt":1.5,"syncing":1})", AccountView::signedOut()},
        {R"({"syncing":"true"})", AccountView::signedOut()},
        {R"({"name":"n","phoneMasked":null,"lastSyncAt":5})",
         AccountView{std::nullopt, "n", fromEpochMs(5), false}},
        {R"({"phoneMasked":5})", std::nullopt},
        {R"({"name":["n"]})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AccountView::fromJson(*parseJson(row.json)), row.view) << row.json;
    }
}

TEST(AccountReply, ReadsOkOnlyWhenTrueAndRetryAfterOnlyAsAnInteger) {
    const AccountReply in{true, "", 60};
    EXPECT_EQ(in.toJson().dump(), R"({"ok":true,"message":"","retryAfter":60})");
    EXPECT_EQ(AccountReply::fromJson(in.toJson()), in);
    struct Row {
        const char* json;
        std::optional<AccountReply> reply;
    };
    // Strictness differs by key: ok set to 1 merely reads as false, but a retryAfter of 60.0 or
    // "60" refuses the reply, and null there reads as none.
    const std::vector<Row> rows = {
        {R"({"ok":1})", AccountReply{false, "", std::nullopt}},
        {R"({"ok":true,"message":"x","retryAfter":null})", AccountReply{true, "x", std::nullopt}},
        {R"({"retryAfter":60.0})", std::nullopt},
        {R"({"retryAfter":"60"})", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AccountReply::fromJson(*parseJson(row.json)), row.reply) << row.json;
    }
}

}  // namespace
}  // namespace kibbo
