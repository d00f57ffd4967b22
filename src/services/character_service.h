#pragma once

// The catalog's service calls: the characters on offer and one character's files.
// Each call turns a result that is not a success into a CustomFailure.

#include "core/async/future.h"
#include "domain/custom_assets.h"
#include "domain/custom_order.h"
#include "domain/paid_character.h"
#include "services/api_client.h"

#include <functional>
#include <string>
#include <vector>

namespace kibbo {

class CharacterService {
  public:
    inline static const std::string kUnusableAssets = "服务暂时不可用，请稍后再试";

    // `api` outlives the service. `loginExpired` runs before a failure whose code is 1003
    // (none: nothing runs).
    CharacterService(ApiClient& api, std::function<void()> loginExpired = {});

    // The catalog in the service's order; entries that do not read are dropped.
    Future<std::vector<PaidCharacter>> catalog();
    // The files of "paid-" + code; fails with CustomFailure(kUnusableAssets) when the
    // answer is not a package list.
    Future<CustomAssets> assets(std::string code);

  private:
    Json _data(const ApiResult& result);

    ApiClient& _api;
    std::function<void()> _loginExpired;
};

}  // namespace kibbo
