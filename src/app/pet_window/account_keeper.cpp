/*
 * Turns sign-in, sign-out and sync calls into one optional account and a series of reported views.
 * `_account` is the sole mark of being signed in: login() fills it, `_forget()` empties it, and
 * view(), token() and the guards read it. State is changed first and passed to `_report()`
 * afterwards, so a listener sees the new state. The account may have changed by the time a call
 * resumes from a co_await.
 */
#include "app/pet_window/account_keeper.h"

#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"

#include <utility>

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.account";
constexpr std::int64_t kDefaultRetryAfter = 60;

// The data's integer "retry_after", when the data is an object holding one.
std::optional<std::int64_t> retryAfterOf(const Json& data) {
    return readInt(data, "retry_after");
}

}  // namespace

AccountKeeper::AccountKeeper(Parts parts) : _p(std::move(parts)), _account(_p.store.load()) {}

void AccountKeeper::start() {
    if (signedIn()) {
        unawaited(syncNow(), kLog, "sync at start failed: ");
    }
}

Future<AccountReply> AccountKeeper::sendSms(std::string phone) {
    ApiResult result = co_await _p.api.sendSms(std::move(phone));
    if (const ApiOk* ok = result.ok()) {
        // A success without an integer retry_after still yields a wait, 60; a refusal without one
        // yields none.
        co_return AccountReply{true, "", retryAfterOf(ok->data).value_or(kDefaultRetryAfter)};
    }
    if (const ApiError* error = result.error()) {
        co_return AccountReply{false, error->message, retryAfterOf(error->data)};
    }
    co_return AccountReply{false, result.message(), std::nullopt};
}

Future<AccountReply> AccountKeeper::login(std::string phone, std::string code) {
    ApiResult result =
        co_await _p.api.login(std::move(phone), std::move(code), _p.deviceId, _p.deviceName);
    const ApiOk* ok = result.ok();
    if (ok == nullptr) {
        co_return AccountReply{false, result.message(), std::nullopt};
    }
    std::optional<Account> account = Account::fromJson(ok->data);
    if (!account) {
        co_return AccountReply{false, "登录失败，请稍后再试", std::nullopt};
    }
    _account = std::move(account);
    try {
        // The account is already in memory, so a failed save leaves the sign-in standing for this
        // run, though the store may not hold it at the next start.
        _p.store.save(*_account);
    } catch (...) {
        logLine(kLog, "account save failed: " + errorText(std::current_exception()));
    }
    _p.track("login");
    _report();
    unawaited(syncNow(), kLog, "sync after sign-in failed: ");
    co_return AccountReply{true, "", std::nullopt};
}

Future<void> AccountKeeper::logout() {
    if (!signedIn()) {
        co_return;
    }
    // The call carries the token; it is read before the account is forgotten.
    Future<ApiResult> call = _p.api.logout();
    _p.track("logout");
    // Done before the co_await: the view shows signed out while the service is still answering,
    // and a sign-in made meanwhile is not wiped when the answer arrives.
    _forget();
    co_await call;
}

Future<AccountReply> AccountKeeper::syncNow() {
    if (!signedIn()) {
        co_return AccountReply{false, "请先登录", std::nullopt};
    }
    Future<ApiResult> running = _p.sync.syncNow();
    // Reported after the sync was started, so that view() can show it as running; the second
    // report shows how it ended.
    _report();
    ApiResult result = co_await running;
    _report();
    if (_p.afterSync) {
        _p.afterSync();
    }
    co_return AccountReply{result.isOk(), result.message(), std::nullopt};
}

Future<void> AccountKeeper::tick() {
    std::optional<TimePoint> before = _p.sync.lastSyncAt();
    co_await _p.sync.maybeSync();
    // maybeSync() hands back no result, so a changed last sync time is the sign that a sync ran.
    if (_p.sync.lastSyncAt() != before) {
        _report();
        if (_p.afterSync) {
            _p.afterSync();
        }
    }
}

void AccountKeeper::expired(const std::string& refusedToken) {
    if (!_account || _account->token != refusedToken) {
        return;
    }
    logLine(kLog, "token refused; signed out");
    _forget();
}

AccountView AccountKeeper::view() const {
    if (!_account) {
        return AccountView::signedOut();
    }
    return AccountView{_account->user.phoneMasked, _account->user.name, _p.sync.lastSyncAt(),
                       _p.sync.syncing()};
}

std::optional<std::string> AccountKeeper::token() const {
    if (!_account) {
        return std::nullopt;
    }
    return _account->token;
}

void AccountKeeper::_forget() {
    _account.reset();
    try {
        _p.store.clear();
    } catch (...) {
        logLine(kLog, "account clear failed: " + errorText(std::current_exception()));
    }
    _p.sync.signedOut();
    _report();
}

void AccountKeeper::_report() {
    if (_p.onView) {
        _p.onView(view());
    }
}

}  // namespace kibbo
