#pragma once

// Sign-in state of the application: code requests, sign-in, sign-out and manual syncs.
// Keeps the current Account in memory and in account.json and reports an AccountView
// whenever it changes. Loop thread only; replies never throw.

#include "app/pet_window/account_calls.h"
#include "core/async/future.h"
#include "domain/account_view.h"
#include "services/account_store.h"
#include "services/account_sync.h"
#include "services/api_client.h"

#include <functional>
#include <optional>
#include <string>

namespace kibbo {

class AccountKeeper final : public AccountCalls {
  public:
    struct Parts {
        ApiClient& api;
        std::string deviceId;
        std::string deviceName;
        AccountStore& store;
        AccountSync& sync;
        std::function<void(const std::string& event)> track;  // "login", "logout"
        std::function<void(const AccountView&)> onView;
        std::function<void()> afterSync;
    };

    // Loads the saved account: signed in when there is one.
    explicit AccountKeeper(Parts parts);

    // Starts a sync without waiting when signed in.
    void start();
    // Asks the service to text a code; retryAfter says how long the code button waits.
    Future<AccountReply> sendSms(std::string phone) override;
    Future<AccountReply> login(std::string phone, std::string code) override;
    // Signs out locally at once, whatever the service answers; completes after its answer.
    Future<void> logout() override;
    Future<AccountReply> syncNow() override;
    // The minute tick: lets cloud sync run when due.
    Future<void> tick();
    // The service refused `refusedToken`: signs out when it is the current token (a late
    // refusal of an earlier account's token leaves a newer sign-in alone).
    void expired(const std::string& refusedToken);

    AccountView view() const override;
    // The current token, none when signed out.
    std::optional<std::string> token() const;
    bool signedIn() const { return _account.has_value(); }

  private:
    void _forget();
    void _report();

    Parts _p;
    std::optional<Account> _account;
};

}  // namespace kibbo
