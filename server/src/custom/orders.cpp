/*
 * Takes an order from pending to paid together with its request, and derives order statuses and
 * numbers. payOrder reads, checks and updates inside one transaction, and asks orderStatus whether
 * a stored "pending" still counts. Expiry is worked out from the clock and is not written back
 * here.
 */
#include "custom/orders.h"

#include "util/crypto.h"

namespace kibbo::server {

PayOutcome payOrder(Database& db, const std::string& orderNo, std::int64_t nowMs) {
    return db.transaction([&](soci::session& s) {
        std::string status;
        long long requestId = 0;
        long long expiresAt = 0;
        s << std::string(
                 "SELECT status, request_id, expires_at FROM custom_orders"
                 " WHERE order_no = :o") +
                 db.forUpdate(),
            soci::use(orderNo), soci::into(status), soci::into(requestId), soci::into(expiresAt);
        if (!s.got_data()) {
            return PayOutcome::kNotFound;
        }
        // Tested before expiry, so paying again reports kAlreadyPaid even after expires_at and
        // changes nothing.
        if (status == "paid") {
            return PayOutcome::kAlreadyPaid;
        }
        // A closed order ends here too, as kExpired.
        if (orderStatus(status, expiresAt, nowMs) != "pending") {
            return PayOutcome::kExpired;
        }
        const long long now = nowMs;
        s << "UPDATE custom_orders SET status = 'paid', paid_at = :t WHERE order_no = :o",
            soci::use(now), soci::use(orderNo);
        // Must follow the update above: while this order was still pending, it would be closed
        // with the others.
        s << "UPDATE custom_orders SET status = 'closed'"
             " WHERE request_id = :r AND status = 'pending'",
            soci::use(requestId);
        // The request takes the plan of the order that was paid, as its orders may name different
        // plans.
        s << "UPDATE custom_requests SET status = 'paid', paid_at = :t,"
             " plan_code = (SELECT plan_code FROM custom_orders WHERE order_no = :o)"
             " WHERE id = :r",
            soci::use(now), soci::use(orderNo), soci::use(requestId);
        return PayOutcome::kPaid;
    });
}

std::string orderStatus(const std::string& stored, std::int64_t expiresAt, std::int64_t nowMs) {
    if (stored == "paid") {
        return "paid";
    }
    // Times are milliseconds, and an order is already expired at the exact moment of expiresAt.
    if (stored == "pending" && nowMs < expiresAt) {
        return "pending";
    }
    return "expired";
}

std::string newOrderNo(std::int64_t nowMs) {
    // With a 13-digit time this makes 2 + 13 + 32 = 47 characters, within isOrderNo's limit of 64.
    return "KB" + std::to_string(nowMs) + newToken().substr(0, 32);
}

bool isOrderNo(const std::string& text) {
    if (text.size() < 3 || text.size() > 64 || text.rfind("KB", 0) != 0) {
        return false;
    }
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace kibbo::server
