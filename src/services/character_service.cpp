/*
 * Fetches paid-character data through the API client. Both calls pass the reply through _data, so
 * the parsers only see the data of a success.
 */
#include "services/character_service.h"

namespace kibbo {

CharacterService::CharacterService(ApiClient& api, std::function<void()> loginExpired)
    : _api(api), _loginExpired(std::move(loginExpired)) {}

Json CharacterService::_data(const ApiResult& result) {
    if (const ApiOk* ok = result.ok()) {
        return ok->data;
    }
    if (const ApiError* error = result.error()) {
        // The callback does not replace the failure: the throw below still follows, so the caller
        // has to handle code 1003 too.
        if (error->code == 1003 && _loginExpired) {
            _loginExpired();
        }
        throw CustomFailure(error->message, error->code);
    }
    throw CustomFailure(result.message());
}

Future<std::vector<PaidCharacter>> CharacterService::catalog() {
    Future<ApiResult> asking = _api.characters();
    ApiResult result = co_await asking;
    co_return paidCatalogFrom(_data(result));
}

Future<CustomAssets> CharacterService::assets(std::string code) {
    Future<ApiResult> asking = _api.characterAssets(code);
    ApiResult result = co_await asking;
    std::optional<CustomAssets> assets = CustomAssets::fromJson(_data(result));
    // A success whose data does not parse still ends as a CustomFailure.
    if (!assets) {
        throw CustomFailure(kUnusableAssets);
    }
    co_return std::move(*assets);
}

}  // namespace kibbo
