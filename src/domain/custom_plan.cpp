/*
 * Reads the plans on offer, the payment order and the payment status from service answers, and
 * formats prices. Plans and orders come back empty when a required key is missing or has the wrong
 * type, and a plan's remaining fields take defaults. Amounts stay whole cents throughout and
 * become text only in yuan(), so no floating-point rounding arises.
 */
#include "domain/custom_plan.h"

namespace kibbo {
namespace {

// A missing list gives an empty result, and items that are not text are skipped while the others
// keep their order.
std::vector<std::string> texts(const Json& object, std::string_view key) {
    std::vector<std::string> out;
    if (const Json* list = readArray(object, key)) {
        for (const Json& item : *list) {
            if (auto text = asString(item)) {
                out.push_back(*text);
            }
        }
    }
    return out;
}

}  // namespace

std::string CustomPlan::priceText() const {
    return yuan(priceCents);
}

std::optional<CustomPlan> CustomPlan::fromJson(const Json& value) {
    auto code = readString(value, "code");
    auto name = readString(value, "name");
    auto price = readInt(value, "price_cents");
    // Tests for presence, not value, so a price of 0 is accepted.
    if (!code || !name || !price) {
        return std::nullopt;
    }
    CustomPlan p;
    p.code = *code;
    p.name = *name;
    p.priceCents = *price;
    p.subtitle = readString(value, "subtitle").value_or("");
    p.tags = texts(value, "tags");
    p.features = texts(value, "features");
    p.featureCount = readInt(value, "feature_count").value_or(0);
    p.fidelity = readInt(value, "fidelity").value_or(0);
    p.revisions = readInt(value, "revisions").value_or(0);
    auto badge = readString(value, "badge");
    // An empty badge is stored as none, so callers need only test whether the optional is set.
    if (badge && !badge->empty()) {
        p.badge = badge;
    }
    // The tier is taken from the "icon" key. Anything but exactly "pro", including a missing key,
    // becomes "standard".
    p.tier = readString(value, "icon") == std::optional<std::string>("pro") ? "pro" : "standard";
    return p;
}

std::optional<PayOrder> PayOrder::fromJson(const Json& value) {
    auto orderNo = readString(value, "order_no");
    auto amount = readInt(value, "amount_cents");
    auto codeUrl = readString(value, "code_url");
    auto expiresIn = readInt(value, "expires_in");
    if (!orderNo || !amount || !codeUrl || !expiresIn) {
        return std::nullopt;
    }
    return PayOrder{*orderNo, *amount, *codeUrl, *expiresIn};
}

// An answer that cannot be understood never counts as paid or as finally failed.
PayStatus payStatusFromJson(const Json& data) {
    const std::string status = readString(data, "status").value_or("");
    if (status == "paid") {
        return PayStatus::paid;
    }
    if (status == "expired") {
        return PayStatus::expired;
    }
    if (status == "failed") {
        return PayStatus::failed;
    }
    if (status == "refunded") {
        return PayStatus::refunded;
    }
    return PayStatus::pending;
}

std::string yuan(std::int64_t cents) {
    const bool negative = cents < 0;
    // The sign is removed in unsigned arithmetic, because negating the smallest 64-bit value as a
    // signed number would overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string text = std::string(negative ? "-¥" : "¥") + std::to_string(magnitude / 100);
    // Whole amounts show no decimals. Otherwise a remainder below 10 needs a leading zero: 2905
    // gives "¥29" and ".05", and -50 gives "-¥0.50".
    if (magnitude % 100 != 0) {
        const std::uint64_t rest = magnitude % 100;
        text += (rest < 10 ? ".0" : ".") + std::to_string(rest);
    }
    return text;
}

}  // namespace kibbo
