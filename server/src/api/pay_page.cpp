/*
 * Serves the HTML page on which an order is shown and paid. GET only displays the order; POST
 * first passes the number to payOrder and then displays it in the same way. showOrder does the
 * display: it reads the order through findOrder, builds the text and has page wrap it in the
 * document. The handlers sit directly on the HTTP server, so each catches its own exceptions, and
 * they hold a reference to the ApiContext, which must outlive the server.
 */
#include "api/api.h"
#include "custom/orders.h"
#include "custom/plans.h"
#include "util/log.h"

namespace kibbo::server {
namespace {

// Works through the input once, so the "&" it writes is never escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". The bytes of multi-byte UTF-8 characters match none of the cases and pass
// unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string yuan(long long cents) {
    std::string text = "¥" + std::to_string(cents / 100);
    // Whole amounts show no decimals and others show two, so a single digit needs a leading zero:
    // 2000 gives ¥20, 1990 gives ¥19.90 and 1905 gives ¥19.05. The amount must not be negative.
    if (cents % 100 != 0) {
        const long long rest = cents % 100;
        text += (rest < 10 ? ".0" : ".") + std::to_string(rest);
    }
    return text;
}

// The body goes in as markup, unescaped, so callers must run stored text through escapeHtml first.
void page(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(
        "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>Tovali 支付</title></head><body style=\"font-family:sans-serif;"
        "max-width:420px;margin:40px auto;text-align:center\">" +
            body + "</body></html>",
        "text/html; charset=utf-8");
}

struct OrderView {
    std::string status;
    std::string requestName;
    std::string planCode;
    long long amount = 0;
};

// Looks the order up by number alone, without a user. The join means that an order whose request
// row is gone counts as not found.
std::optional<OrderView> findOrder(ApiContext& context, const std::string& orderNo) {
    return context.db.withSession([&](soci::session& s) -> std::optional<OrderView> {
        OrderView v;
        long long expiresAt = 0;
        s << "SELECT o.status, o.expires_at, o.amount_cents, o.plan_code, r.name"
             " FROM custom_orders o JOIN custom_requests r ON r.id = o.request_id"
             " WHERE o.order_no = :o",
            soci::use(orderNo), soci::into(v.status), soci::into(expiresAt), soci::into(v.amount),
            soci::into(v.planCode), soci::into(v.requestName);
        if (!s.got_data()) {
            return std::nullopt;
        }
        // Replaces the stored status with the one that holds now, which is what showOrder
        // compares.
        v.status = orderStatus(v.status, expiresAt, context.clock.nowMs());
        return v;
    });
}

void showOrder(ApiContext& context, const std::string& orderNo, httplib::Response& res) {
    std::optional<OrderView> order = findOrder(context, orderNo);
    if (!order) {
        page(res, 404, "<h2>订单不存在</h2>");
        return;
    }
    // A plan may have left the list since the order was made. The page then shows the plan code,
    // and the amount comes from the order in either case.
    const Plan* plan = findPlan(order->planCode);
    std::string body = "<h2>" + escapeHtml(order->requestName) + " · " +
                       escapeHtml(plan ? plan->name : order->planCode) +
                       "</h2><p style=\"font-size:"
                       "32px\">" +
                       yuan(order->amount) + "</p>";
    if (order->status == "paid") {
        body += "<p>已支付，可以回到 Tovali 了。</p>";
    } else if (order->status == "expired") {
        body += "<p>二维码已过期，请在 Tovali 里刷新。</p>";
    } else {
        // The form has no action, so the browser posts to the page's own address, which the POST
        // route handles.
        body +=
            "<form method=\"post\"><button style=\"font-size:20px;padding:10px 40px\">"
            "确认支付</button></form>";
    }
    page(res, 200, body);
}

}  // namespace

// GET /pay/{order_no}: the order's payment page; POST: pays it. The order number is the
// page's only key, as a payment QR code is: 128 random bits.
void registerPayPage(httplib::Server& server, ApiContext& context) {
    const char* pattern = R"(/pay/([0-9A-Za-z]{1,64}))";
    server.Get(pattern, [&context](const httplib::Request& req, httplib::Response& res) {
        try {
            showOrder(context, req.matches[1], res);
        } catch (const std::exception& e) {
            logLine(std::string("payment page failed: ") + e.what());
            page(res, 500, "<h2>服务器内部错误</h2>");
        }
    });
    server.Post(pattern, [&context](const httplib::Request& req, httplib::Response& res) {
        try {
            const std::string orderNo = req.matches[1];
            // The route pattern is only a first filter. A number that fails this test skips
            // payment and goes straight to the lookup.
            if (isOrderNo(orderNo)) {
                payOrder(context.db, orderNo, context.clock.nowMs());
            }
            // The order is read again after the payment, so the page shows what the database now
            // holds.
            showOrder(context, orderNo, res);
        } catch (const std::exception& e) {
            logLine(std::string("payment page failed: ") + e.what());
            page(res, 500, "<h2>服务器内部错误</h2>");
        }
    });
}

}  // namespace kibbo::server
