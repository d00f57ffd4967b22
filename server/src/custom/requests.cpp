/*
 * Builds the request list as JSON from a single query whose subselects add the paid price, the
 * latest order number and the delivered pet. The query's text depends on whether custom_deliveries
 * exists, which is looked up first on the same session. Each fetched row becomes one item, and an
 * indicator per nullable column decides between the value and JSON null.
 */
#include "custom/requests.h"

#include "custom/plans.h"

namespace kibbo::server {

bool tableExists(Database& db, soci::session& s, const std::string& table) {
    long long count = 0;
    // SQLite has no information_schema and lists its tables in sqlite_master. In the other branch
    // only the current schema counts, so a table of the same name in another schema is not found.
    if (db.dialect() == Dialect::kSqlite) {
        s << "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :n",
            soci::use(table), soci::into(count);
    } else {
        s << "SELECT COUNT(*) FROM information_schema.tables"
             " WHERE table_schema = current_schema() AND table_name = :n",
            soci::use(table), soci::into(count);
    }
    return count > 0;
}

nlohmann::ordered_json listRequests(Database& db, soci::session& s, std::int64_t userId,
                                    std::optional<std::int64_t> requestId) {
    // A delivered pet is a row of custom_deliveries (user, request id as text); that
    // table comes with the delivery schema and may not be there yet.
    const bool deliveries = tableExists(db, s, "custom_deliveries");
    // Subselects instead of joins keep one row per request, whether it has no order or several.
    // The price comes from the order paid last, but the order number from the one created last,
    // whatever its status.
    std::string sql =
        "SELECT r.id, r.name, r.species, r.status, r.plan_code,"
        " (SELECT o.amount_cents FROM custom_orders o WHERE o.request_id = r.id"
        "  AND o.status = 'paid' ORDER BY o.paid_at DESC LIMIT 1),"
        " (SELECT o.order_no FROM custom_orders o WHERE o.request_id = r.id"
        "  ORDER BY o.created_at DESC LIMIT 1), ";
    // Naming a missing table would fail the whole statement. The typed NULL keeps the eighth
    // column in place, so the same output variables fit both forms.
    sql += deliveries ? "(SELECT d.pet_id FROM custom_deliveries d WHERE d.user_id = r.user_id"
                        " AND d.request_id = CAST(r.id AS TEXT) LIMIT 1)"
                      : "CAST(NULL AS TEXT)";
    // One text serves both uses: with everyone = 1 the id test no longer matters. The user
    // condition applies either way, so another user's request id yields no row.
    sql +=
        " FROM custom_requests r WHERE r.user_id = :u AND (:everyone = 1 OR r.id = :r)"
        " ORDER BY r.id DESC";

    long long id = 0;
    std::string name, species, status, planCode, orderNo, petId;
    long long price = 0;
    // SOCI throws when it fetches a NULL into a variable that has no indicator.
    soci::indicator planInd = soci::i_null, priceInd = soci::i_null, orderInd = soci::i_null,
                    petInd = soci::i_null;
    const long long user = userId;
    // The 0 is a filler that is ignored while everyone is 1; request 7 gives only = 7 and everyone
    // = 0.
    const long long only = requestId.value_or(0);
    const int everyone = requestId ? 0 : 1;
    soci::statement st =
        (s.prepare << sql, soci::into(id), soci::into(name), soci::into(species),
         soci::into(status), soci::into(planCode, planInd), soci::into(price, priceInd),
         soci::into(orderNo, orderInd), soci::into(petId, petInd), soci::use(user),
         soci::use(everyone), soci::use(only));
    st.execute();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Every fetch writes into the same bound variables, so each row is copied into its item before
    // the next one.
    while (st.fetch()) {
        nlohmann::ordered_json item;
        item["id"] = id;
        item["name"] = name;
        item["species"] = species;
        // A delivery row overrides the status stored with the request.
        item["status"] = petInd == soci::i_ok ? "delivered" : status;
        // A code that is no longer on offer still shows as plan_code, with a null plan_name.
        const Plan* plan = planInd == soci::i_ok ? findPlan(planCode) : nullptr;
        item["plan_code"] = planInd == soci::i_ok ? nlohmann::ordered_json(planCode) : nullptr;
        item["plan_name"] = plan ? nlohmann::ordered_json(plan->name) : nullptr;
        item["cover_url"] = nullptr;
        item["pet_id"] = petInd == soci::i_ok ? nlohmann::ordered_json(petId) : nullptr;
        item["stage"] = nullptr;
        item["stage_done"] = nullptr;
        item["stage_total"] = nullptr;
        item["price_cents"] = priceInd == soci::i_ok ? nlohmann::ordered_json(price) : nullptr;
        item["order_no"] = orderInd == soci::i_ok ? nlohmann::ordered_json(orderNo) : nullptr;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace kibbo::server
