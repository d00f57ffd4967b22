#include "api/api.h"
#include "api/phone.h"
#include "api/sms_rules.h"
#include "http/fields.h"
#include "util/crypto.h"

#include <algorithm>

namespace kibbo::server {

// POST /api/kibbo/sms/send {"phone"} → {"retry_after": seconds}.
// One code a minute per phone: earlier requests get 429 with the seconds left.
void registerSmsApi(Router& router, ApiContext& context) {
    router.post("/api/kibbo/sms/send", {}, [&context](ApiRequest& r) {
        std::string phone = requireString(r.body, "phone", 32);
        if (!isMobilePhone(phone)) {
            throw ApiFailure(400, code::kBadRequest, "请输入正确的手机号", {{"field", "phone"}});
        }
        const std::string code = randomDigits(kSmsCodeDigits);
        const std::string hash = smsCodeHash(phone, code);
        const long long now = context.clock.nowMs();
        const long long expires = now + kSmsCodeLifetimeMs;
        const long long cutoff = now - kSmsResendMs;
        long long sentAt = 0;
        bool stored = context.db.transaction([&](soci::session& s) {
            // Replaces the pending code only when the last one is a minute old, in one
            // statement, so that concurrent requests cannot both pass the check.
            soci::statement st =
                (s.prepare << "INSERT INTO sms_codes (phone, code_hash, sent_at, expires_at, tries)"
                              " VALUES (:p, :h, :t, :e, 0) ON CONFLICT (phone) DO UPDATE SET"
                              " code_hash = excluded.code_hash, sent_at = excluded.sent_at,"
                              " expires_at = excluded.expires_at, tries = 0"
                              " WHERE sms_codes.sent_at <= :c",
                 soci::use(phone), soci::use(hash), soci::use(now), soci::use(expires),
                 soci::use(cutoff));
            st.execute(true);
            if (st.get_affected_rows() == 0) {
                s << "SELECT sent_at FROM sms_codes WHERE phone = :p", soci::use(phone),
                    soci::into(sentAt);
                return false;
            }
            // Inside the transaction: a code that could not be sent is not kept.
            context.sms.sendCode(phone, code);
            return true;
        });
        if (!stored) {
            long long waitMs = sentAt + kSmsResendMs - now;
            long long seconds = std::max(1LL, (waitMs + 999) / 1000);
            throw ApiFailure(429, code::kTooMany, "操作太频繁，请稍后再试",
                             {{"retry_after", seconds}});
        }
        return nlohmann::ordered_json{{"retry_after", kSmsResendMs / 1000}};
    });
}

}  // namespace kibbo::server
