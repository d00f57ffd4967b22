/*
 * Serves the signed-in user's delivered custom requests: the list of them and, for one, its files
 * with download links. Both handlers put the request's user id in each query, so rows of other
 * users never match. Request ids are stored as text, and numericId converts them both for the list
 * and for the id in the path. The handlers hold a reference to the ApiContext, which must outlive
 * the router.
 */
#include "api/api.h"
#include "api/file_links.h"

#include <algorithm>
#include <charconv>

namespace kibbo::server {
namespace {

// The app reads a delivery's request id as an integer.
std::optional<long long> numericId(const std::string& text) {
    long long value = 0;
    // from_chars skips no spaces and stops at the first character that does not fit, so "12a"
    // fails the end check below and "" fails with an error code. "-5" parses but is refused by the
    // sign test.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// GET /api/kibbo/custom/deliveries → [{"id", "pet_id", "name"}] of the signed-in user, in
// delivery order.
// GET /api/kibbo/custom/requests/<id>/assets → {"pet_id", "files": [...]} of that user's
// delivered request; 404 for another user's request or one not delivered.
void registerDeliveryApi(Router& router, ApiContext& context) {
    router.get("/api/kibbo/custom/deliveries", {.auth = Auth::kRequired},
               [&context](ApiRequest& r) {
                   const long long user = *r.userId;
                   return context.db.withSession([&](soci::session& s) {
                       nlohmann::ordered_json list = nlohmann::ordered_json::array();
                       // Deliveries with the same time are ordered by their id as text, so "10"
                       // comes before "9".
                       soci::rowset<soci::row> rows =
                           (s.prepare << "SELECT request_id, pet_id, name FROM custom_deliveries"
                                         " WHERE user_id = :u ORDER BY delivered_at, request_id",
                            soci::use(user));
                       // The rows are fetched while the loop runs, so it has to finish inside the
                       // session.
                       for (const soci::row& row : rows) {
                           std::optional<long long> id = numericId(row.get<std::string>(0));
                           // A row whose id cannot go out as an integer is left out, and the rest
                           // of the list is still sent.
                           if (!id) {
                               continue;
                           }
                           list.push_back({{"id", *id},
                                           {"pet_id", row.get<std::string>(1)},
                                           {"name", row.get<std::string>(2)}});
                       }
                       return list;
                   });
               });
    // Any 18 digits fit a long long, so numericId always yields a value here and can be
    // dereferenced unchecked. Widening the pattern would break that.
    router.get("/api/kibbo/custom/requests/([0-9]{1,18})/assets", {.auth = Auth::kRequired},
               [&context](ApiRequest& r) {
                   const long long user = *r.userId;
                   // Written back in decimal, so "007" finds request "7".
                   const std::string request = std::to_string(*numericId(r.http.matches[1].str()));
                   return context.db.withSession([&](soci::session& s) {
                       std::string petId;
                       s << "SELECT pet_id FROM custom_deliveries WHERE user_id = :u"
                            " AND request_id = :r",
                           soci::use(user), soci::use(request), soci::into(petId);
                       if (!s.got_data()) {
                           throw ApiFailure::notFound();
                       }
                       // A delivery without file rows is still found and answers with an empty
                       // "files" list.
                       std::vector<FileRow> files;
                       soci::rowset<soci::row> rows =
                           (s.prepare << "SELECT path, bytes, sha256 FROM custom_delivery_files"
                                         " WHERE user_id = :u AND request_id = :r ORDER BY path",
                            soci::use(user), soci::use(request));
                       for (const soci::row& row : rows) {
                           files.push_back(FileRow{row.get<std::string>(0), row.get<long long>(1),
                                                   row.get<std::string>(2)});
                       }
                       nlohmann::ordered_json data;
                       data["pet_id"] = petId;
                       data["files"] = filesJson(context, r.http, files);
                       return data;
                   });
               });
}

}  // namespace kibbo::server
