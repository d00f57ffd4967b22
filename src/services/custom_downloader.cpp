/*
 * Brings delivered pets onto the disk in passes. _pass lists the deliveries and skips those
 * already complete; _fetch gets the file list of each other one and hands it to the installer.
 * run() and _series share two flags: _busy while a series goes on, _rerun while another pass is
 * wanted.
 */
#include "services/custom_downloader.h"

#include "core/error_text.h"
#include "core/log.h"

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.custom";

}  // namespace

CustomDownloader::CustomDownloader(Parts parts) : _parts(std::move(parts)) {}

Future<void> CustomDownloader::run() {
    // Set even when a series is running: three calls during one pass still leave one flag, so one
    // further pass.
    _rerun = true;
    if (!_busy) {
        _busy = true;
        // The series may end before it returns (signed out): _busy is cleared by then.
        _current = _series();
    }
    return _current;
}

Future<void> CustomDownloader::_series() {
    while (_rerun) {
        // Cleared before the pass, not after, or a run() arriving during the pass would be
        // forgotten.
        _rerun = false;
        try {
            Future<void> pass = _pass();
            co_await pass;
        } catch (...) {
            // Caught inside the loop, so a failed pass cannot skip the line that clears _busy;
            // with _busy stuck, run() would start nothing again.
            logLine(kLog, "pass failed: " + errorText(std::current_exception()));
        }
    }
    _busy = false;
}

Future<void> CustomDownloader::_pass() {
    if (!_parts.signedIn()) {
        co_return;
    }
    Future<ApiResult> asking = _parts.api.customDeliveries();
    ApiResult result = co_await asking;
    if (!result.isOk()) {
        logLine(kLog, "deliveries: " + result.message());
        co_return;
    }
    std::vector<CustomDelivery> installed;
    for (const CustomDelivery& delivery : CustomDelivery::listFrom(result.ok()->data)) {
        // The account can sign out during the awaits below. Leaving the loop, not the method,
        // still announces what was installed before.
        if (!_parts.signedIn()) {
            break;
        }
        if (PetInstaller::isComplete(_parts.root + "/" + delivery.petId, delivery.petId,
                                     PetOrigin::custom)) {
            continue;
        }
        Future<bool> fetching = _fetch(delivery);
        if (co_await fetching) {
            installed.push_back(delivery);
        }
    }
    if (!installed.empty() && _parts.onInstalled) {
        Future<void> announcing = _parts.onInstalled(std::move(installed));
        co_await announcing;
    }
}

Future<bool> CustomDownloader::_fetch(CustomDelivery delivery) {
    Future<ApiResult> asking = _parts.api.customAssets(delivery.id);
    ApiResult result = co_await asking;
    if (!result.isOk()) {
        logLine(kLog, delivery.petId + " assets: " + result.message());
        co_return false;
    }
    std::optional<CustomAssets> assets = CustomAssets::fromJson(result.ok()->data);
    // The id must match the delivery's, since that is the id _pass looks for on disk.
    if (!assets || assets->petId != delivery.petId) {
        logLine(kLog, delivery.petId + ": unusable assets reply");
        co_return false;
    }
    Future<bool> installing =
        _installer().install(std::move(*assets), _parts.signedIn, PetOrigin::custom);
    co_return co_await installing;
}

PetInstaller& CustomDownloader::_installer() {
    if (!_installerObject) {
        _installerObject = std::make_unique<PetInstaller>(_parts.root, _parts.transport);
    }
    return *_installerObject;
}

}  // namespace kibbo
