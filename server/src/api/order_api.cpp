/*
 * Lists the plans, opens a payment order for a custom request and reports the state of an order.
 * Opening an order runs in one transaction: it reads the user's request, closes earlier pending
 * orders, inserts the new one and moves the request to pending_payment. The answer carries a link
 * to the payment page, and the client can then read the order's status through the last route.
 * Expiry is worked out on each read from the stored time.
 */
#include "api/api.h"
#include "custom/orders.h"
#include "custom/plans.h"
#include "http/fields.h"

#include <charconv>

namespace kibbo::server {
namespace {

// Sent with status 409 when the request is already paid; the code below goes with a 400 when the
// plan code matches no plan.
constexpr int kAlreadyPaid = 5011;
constexpr int kPlanGone = 5013;

// The route lets 19 digits through, which can exceed 64 bits: 9999999999999999999 makes from_chars
// report a range error. Such an id cannot exist, so it is answered like any unknown request.
std::int64_t requestIdFrom(const httplib::Request& req) {
    const std::string text = req.matches[1];
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw ApiFailure::notFound();
    }
    return id;
}

}  // namespace

// GET /api/kibbo/custom/plans → the plans.
// POST /api/kibbo/custom/requests/{id}/order {"plan_code"} → {"order_no", "amount_cents",
// "code_url", "expires_in"}. GET /api/kibbo/custom/orders/{order_no} → {"order_no",
// "status", "request_id", "amount_cents"}. Someone else's request or order is a 404.
void registerOrderApi(Router& router, ApiContext& context) {
    router.get("/api/kibbo/custom/plans", {.auth = Auth::kNone}, [](ApiRequest&) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Plan& p : customPlans()) {
            // Each plan carries its own JSON form, which is sent as it stands.
            list.push_back(p.wire);
        }
        return list;
    });

    router.post(R"(/api/kibbo/custom/requests/(\d{1,19})/order)", {.auth = Auth::kRequired},
                [&context](ApiRequest& r) {
                    const long long requestId = requestIdFrom(r.http);
                    const std::string planCode = requireString(r.body, "plan_code", 64);
                    // The user id is present because the route requires sign-in; with optional
                    // sign-in this would need a check.
                    const long long user = *r.userId;
                    const long long now = context.clock.nowMs();
                    const std::string origin = publicOrigin(context, r.http);
                    Database& db = context.db;
                    return db.transaction([&](soci::session& s) {
                        std::string status;
                        // Where forUpdate adds a row lock, a second order for the same request
                        // waits here until the first commits. It then sees the first order as
                        // pending and closes it.
                        s << std::string(
                                 "SELECT status FROM custom_requests"
                                 " WHERE id = :r AND user_id = :u") +
                                 db.forUpdate(),
                            soci::use(requestId), soci::use(user), soci::into(status);
                        if (!s.got_data()) {
                            throw ApiFailure::notFound();
                        }
                        // Tested before the plan, so a paid request answers 409 even when the plan
                        // code is unknown too. Both refusals come before the first write.
                        if (status == "paid") {
                            throw ApiFailure(409, kAlreadyPaid, "这个定制已经支付过了");
                        }
                        const Plan* plan = findPlan(planCode);
                        if (plan == nullptr) {
                            throw ApiFailure(400, kPlanGone, "套餐已变更，请重新选择");
                        }
                        // A fresh code replaces the request's earlier ones.
                        s << "UPDATE custom_orders SET status = 'closed'"
                             " WHERE request_id = :r AND status = 'pending'",
                            soci::use(requestId);
                        // The insert has to follow the update above, which closes every pending
                        // order of the request and would close the new one as well.
                        const std::string orderNo = newOrderNo(now);
                        // Times are in milliseconds and kOrderSeconds in seconds, hence the
                        // factor. The client gets the plain seconds in "expires_in".
                        const long long expiresAt = now + kOrderSeconds * 1000;
                        // The price is copied into the order, so a later change to the plan does
                        // not alter what this order shows.
                        const long long amount = plan->priceCents;
                        s << "INSERT INTO custom_orders (order_no, request_id, user_id, plan_code,"
                             " amount_cents, status, created_at, expires_at)"
                             " VALUES (:o, :r, :u, :p, :a, 'pending', :t, :e)",
                            soci::use(orderNo), soci::use(requestId), soci::use(user),
                            soci::use(planCode), soci::use(amount), soci::use(now),
                            soci::use(expiresAt);
                        // The request keeps the plan of its latest order. The user needs no second
                        // test here, because the select above already matched it.
                        s << "UPDATE custom_requests SET status = 'pending_payment', plan_code = :p"
                             " WHERE id = :r",
                            soci::use(planCode), soci::use(requestId);
                        nlohmann::ordered_json order;
                        order["order_no"] = orderNo;
                        order["amount_cents"] = amount;
                        order["code_url"] = origin + "/pay/" + orderNo;
                        order["expires_in"] = kOrderSeconds;
                        return order;
                    });
                });

    router.get(R"(/api/kibbo/custom/orders/([^/]{1,128}))", {.auth = Auth::kRequired},
               [&context](ApiRequest& r) {
                   const std::string orderNo = r.http.matches[1];
                   const long long user = *r.userId;
                   std::string status;
                   long long requestId = 0, amount = 0, expiresAt = 0;
                   // An unknown order number and another user's order both give no row, so the
                   // client cannot tell them apart.
                   bool found = context.db.withSession([&](soci::session& s) {
                       s << "SELECT status, request_id, amount_cents, expires_at FROM custom_orders"
                            " WHERE order_no = :o AND user_id = :u",
                           soci::use(orderNo), soci::use(user), soci::into(status),
                           soci::into(requestId), soci::into(amount), soci::into(expiresAt);
                       return s.got_data();
                   });
                   if (!found) {
                       throw ApiFailure::notFound();
                   }
                   nlohmann::ordered_json reply;
                   reply["order_no"] = orderNo;
                   // The status is derived from the stored one, the expiry time and the current
                   // time, so it can change without a write to the row.
                   reply["status"] = orderStatus(status, expiresAt, context.clock.nowMs());
                   reply["request_id"] = requestId;
                   reply["amount_cents"] = amount;
                   return reply;
               });
}

}  // namespace kibbo::server
