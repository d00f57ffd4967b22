/*
 * Takes a batch of client events and stores it with one bulk insert. The handler checks the device
 * id, then passes each record to EventRows, which validates it and spreads its fields over
 * parallel vectors. Values shared by the batch, such as the device, the user and the time of
 * receipt, are repeated to the same length. Nothing is written until the last record has passed,
 * so a refused batch leaves no trace.
 */
#include "api/api.h"
#include "http/fields.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kibbo::server {
namespace {

// One column per vector, for a bulk insert.
struct EventRows {
    // Index i in each of these vectors belongs to the same record, so all of them must stay
    // equally long. The indicator vectors say which optional values are stored as NULL.
    std::vector<std::string> uid, name, petId, props;
    std::vector<soci::indicator> petIdInd, propsInd;
    std::vector<long long> ts;

    void add(const nlohmann::json& record, const std::string& path) {
        requireObject(record, path);
        // The path is put before each field name in an error: "events[3]" and "ts" give
        // "events[3].ts".
        const std::string prefix = path + ".";
        std::string id = requireString(record, "uid", 64, prefix);
        if (id.empty()) {
            throw ApiFailure::badField(prefix + "uid");
        }
        std::string eventName = requireString(record, "name", 64, prefix);
        if (eventName.empty()) {
            throw ApiFailure::badField(prefix + "name");
        }
        long long time = requireInteger(record, "ts", prefix);
        std::optional<std::string> pet = optionalString(record, "pet_id", 256, prefix);
        const nlohmann::json* details = optionalObject(record, "props", prefix);
        // The vectors grow only after all checks that can refuse the record, so a bad one never
        // leaves them with different lengths.
        uid.push_back(std::move(id));
        name.push_back(std::move(eventName));
        ts.push_back(time);
        // An absent value still takes a slot. The empty string is a filler that the null indicator
        // overrides, so a missing pet_id is stored as NULL while one sent as "" stays an empty
        // string.
        petId.push_back(pet.value_or(""));
        petIdInd.push_back(pet ? soci::i_ok : soci::i_null);
        props.push_back(details ? details->dump() : "");
        propsInd.push_back(details ? soci::i_ok : soci::i_null);
    }
};

}  // namespace

// POST /api/kibbo/events {"device_id", "events": [record…]} → {"stored": count}.
// A record is {"uid", "name", "ts", "pet_id"?, "props"?}. Records are kept by uid: one
// that is already stored (a batch sent again after a lost answer) is skipped, and
// "stored" counts only the new ones. Any malformed record refuses the whole batch,
// naming it ("events[3].ts").
void registerEventsApi(Router& router, ApiContext& context) {
    router.post(
        "/api/kibbo/events", {.auth = Auth::kOptional, .maxBodyBytes = 5 * kMiB},
        [&context](ApiRequest& r) {
            std::string deviceId = requireString(r.body, "device_id", 36);
            if (!isUuid(deviceId)) {
                throw ApiFailure::badField("device_id");
            }
            // Lower case gives one device a single spelling in the table, whichever case the
            // client sends.
            std::transform(deviceId.begin(), deviceId.end(), deviceId.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            auto events = r.body.find("events");
            if (events == r.body.end() || !events->is_array()) {
                throw ApiFailure::badField("events");
            }
            EventRows rows;
            for (std::size_t i = 0; i < events->size(); ++i) {
                rows.add((*events)[i], "events[" + std::to_string(i) + "]");
            }
            // An empty list is a valid request, but a bulk insert needs at least one row, so it is
            // answered here.
            if (rows.uid.empty()) {
                return nlohmann::ordered_json{{"stored", 0}};
            }
            const std::size_t count = rows.uid.size();
            std::vector<std::string> device(count, deviceId);
            // Without a signed-in user the 0 is only a filler: the indicators in the next vector
            // make the column NULL.
            std::vector<long long> user(count, r.userId.value_or(0));
            std::vector<soci::indicator> userInd(count, r.userId ? soci::i_ok : soci::i_null);
            std::vector<long long> received(count, context.clock.nowMs());
            // The transaction stores the batch as a whole or not at all, so a client may send it
            // again after a failure.
            long long stored = context.db.transaction([&](soci::session& s) {
                soci::statement st =
                    (s.prepare << "INSERT INTO events (uid, device_id, user_id, name, ts, pet_id,"
                                  " props, received_at) VALUES (:u, :d, :us, :n, :t, :p, :pr, :r)"
                                  " ON CONFLICT (uid) DO NOTHING",
                     soci::use(rows.uid), soci::use(device), soci::use(user, userInd),
                     soci::use(rows.name), soci::use(rows.ts), soci::use(rows.petId, rows.petIdInd),
                     soci::use(rows.props, rows.propsInd), soci::use(received));
                st.execute(true);
                // Rows skipped by the conflict rule are not counted, including a uid repeated
                // within the batch: uids a, b, a on an empty table give 2.
                return st.get_affected_rows();
            });
            return nlohmann::ordered_json{{"stored", stored}};
        });
}

}  // namespace kibbo::server
