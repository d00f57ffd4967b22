#include "api/api.h"
#include "api/phone.h"
#include "api/sms_rules.h"
#include "http/fields.h"
#include "store/sessions.h"
#include "util/crypto.h"

namespace kibbo::server {
namespace {

enum class CodeCheck { kAccepted, kNoCode, kExpired, kTriesUsed, kWrong, kWrongLastTry };

// Checks the phone's pending code and uses it up when it matches; a wrong code costs one
// of its tries. Runs inside the caller's transaction, which holds the code's row.
CodeCheck checkCode(Database& db, soci::session& s, const std::string& phone,
                    const std::string& code, long long now) {
    std::string storedHash;
    soci::indicator hashInd = soci::i_null;
    long long expiresAt = 0;
    int tries = 0;
    s << std::string("SELECT code_hash, expires_at, tries FROM sms_codes WHERE phone = :p") +
             db.forUpdate(),
        soci::use(phone), soci::into(storedHash, hashInd), soci::into(expiresAt), soci::into(tries);
    if (!s.got_data() || hashInd != soci::i_ok) {
        return CodeCheck::kNoCode;
    }
    if (expiresAt <= now) {
        return CodeCheck::kExpired;
    }
    if (tries >= kSmsCodeTries) {
        return CodeCheck::kTriesUsed;
    }
    if (!constantTimeEquals(smsCodeHash(phone, code), storedHash)) {
        s << "UPDATE sms_codes SET tries = tries + 1 WHERE phone = :p", soci::use(phone);
        return tries + 1 >= kSmsCodeTries ? CodeCheck::kWrongLastTry : CodeCheck::kWrong;
    }
    // Used once; sent_at stays for the resend limit.
    s << "UPDATE sms_codes SET code_hash = NULL WHERE phone = :p", soci::use(phone);
    return CodeCheck::kAccepted;
}

void refuse(CodeCheck check) {
    switch (check) {
        case CodeCheck::kAccepted:
            return;
        case CodeCheck::kNoCode:
            throw ApiFailure(400, code::kNoCode, "请先获取验证码");
        case CodeCheck::kExpired:
            throw ApiFailure(400, code::kCodeExpired, "验证码已过期，请重新获取");
        case CodeCheck::kWrong:
            throw ApiFailure(400, code::kWrongCode, "验证码错误");
        case CodeCheck::kTriesUsed:
        case CodeCheck::kWrongLastTry:
            throw ApiFailure(400, code::kCodeTriesUsed, "验证码错误次数过多，请重新获取");
    }
}

struct SignedIn {
    std::string token;
    long long userId = 0;
    std::string name;
};

// The phone's user, created on its first sign-in.
void findOrCreateUser(soci::session& s, const std::string& phone, long long now, SignedIn& out) {
    const std::string defaultName = "用户" + phone.substr(phone.size() - 4);
    s << "INSERT INTO users (phone, name, created_at) VALUES (:p, :n, :t)"
         " ON CONFLICT (phone) DO NOTHING",
        soci::use(phone), soci::use(defaultName), soci::use(now);
    s << "SELECT id, name FROM users WHERE phone = :p", soci::use(phone), soci::into(out.userId),
        soci::into(out.name);
}

}  // namespace

// POST /api/kibbo/auth/login {"phone", "code", "device_id", "device_name"}
//   → {"token", "user": {"id", "name", "phone_masked"}}
// POST /api/kibbo/auth/logout {} → null; revokes the token that came with it.
void registerAuthApi(Router& router, ApiContext& context) {
    router.post("/api/kibbo/auth/login", {}, [&context](ApiRequest& r) {
        std::string phone = requireString(r.body, "phone", 32);
        std::string code = requireString(r.body, "code", 32);
        std::string deviceId = requireString(r.body, "device_id", 64);
        std::string deviceName = requireString(r.body, "device_name", 256);
        if (!isMobilePhone(phone)) {
            throw ApiFailure(400, code::kBadRequest, "请输入正确的手机号", {{"field", "phone"}});
        }
        const long long now = context.clock.nowMs();
        SignedIn in;
        CodeCheck check = context.db.transaction([&](soci::session& s) {
            CodeCheck c = checkCode(context.db, s, phone, code, now);
            if (c == CodeCheck::kAccepted) {
                findOrCreateUser(s, phone, now, in);
                in.token = issueToken(s, in.userId, deviceId, deviceName, now);
            }
            // A wrong code is committed too: the try it cost must count.
            return c;
        });
        refuse(check);
        nlohmann::ordered_json user;
        user["id"] = in.userId;
        user["name"] = in.name;
        user["phone_masked"] = maskPhone(phone);
        nlohmann::ordered_json data;
        data["token"] = in.token;
        data["user"] = std::move(user);
        return data;
    });

    router.post("/api/kibbo/auth/logout", {.auth = Auth::kRequired}, [&context](ApiRequest& r) {
        context.db.withSession(
            [&](soci::session& s) { revokeToken(s, r.token, context.clock.nowMs()); });
        return nullptr;
    });
}

}  // namespace kibbo::server
