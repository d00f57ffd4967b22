#pragma once

#include "store/database.h"

#include <cstdint>
#include <string>

namespace kibbo::server {

inline constexpr std::int64_t kOrderSeconds = 300;

enum class PayOutcome { kPaid, kAlreadyPaid, kExpired, kNotFound };

// Marks a pending, unexpired order paid, and with it its request; the request's other
// pending orders are closed. Used by the payment page and the admin command.
PayOutcome payOrder(Database& db, const std::string& orderNo, std::int64_t nowMs);

// The status an order shows: "pending", "paid" or "expired" (also for a closed one).
std::string orderStatus(const std::string& stored, std::int64_t expiresAt, std::int64_t nowMs);

// Order numbers are capabilities of the payment page: 128 random bits after a prefix.
std::string newOrderNo(std::int64_t nowMs);
bool isOrderNo(const std::string& text);

}  // namespace kibbo::server
