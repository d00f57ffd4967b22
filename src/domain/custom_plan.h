#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// One plan a custom request can be ordered with.
struct CustomPlan {
    std::string code;
    std::string name;
    std::int64_t priceCents = 0;
    std::string subtitle;
    std::vector<std::string> tags;
    std::vector<std::string> features;
    std::int64_t featureCount = 0;
    std::int64_t fidelity = 0;  // percent
    std::int64_t revisions = 0;
    std::optional<std::string> badge;
    std::string tier = "standard";  // "standard" or "pro"

    std::string priceText() const;
    // None for an item that is not an object or lacks code, name or price.
    static std::optional<CustomPlan> fromJson(const Json& value);
    friend bool operator==(const CustomPlan&, const CustomPlan&) = default;
};

// A payment order: the text of its QR code and how long the code is valid.
struct PayOrder {
    std::string orderNo;
    std::int64_t amountCents = 0;
    std::string codeUrl;
    std::int64_t expiresIn = 0;  // seconds

    // None unless all four keys are there with their types.
    static std::optional<PayOrder> fromJson(const Json& value);
    friend bool operator==(const PayOrder&, const PayOrder&) = default;
};

enum class PayStatus { pending, paid, expired, failed, refunded };

// The "status" of an order-status answer; anything unknown or missing is pending.
PayStatus payStatusFromJson(const Json& data);

// "¥29.90" for 2990 cents, "¥99" for 9900.
std::string yuan(std::int64_t cents);

}  // namespace kibbo
