#pragma once

#include "core/async/future.h"
#include "domain/account_view.h"

#include <string>

namespace kibbo {

// What the library window may ask of the account keeper. A failure of any call is
// answered as a failed account call.
class AccountCalls {
  public:
    virtual ~AccountCalls() = default;
    virtual AccountView view() const = 0;
    virtual Future<AccountReply> sendSms(std::string phone) = 0;
    virtual Future<AccountReply> login(std::string phone, std::string code) = 0;
    virtual Future<void> logout() = 0;
    virtual Future<AccountReply> syncNow() = 0;
};

}  // namespace kibbo
