/*
 * Fetches a paid character's files and installs them as a pet, with at most one running download
 * per code. A call first looks for a running download to join, and otherwise asks the service for
 * the assets, checks them and hands them to the installer. The result says whether the pet was
 * installed; the reasons for failure go to the log.
 */
#include "services/character_downloader.h"

#include "core/error_text.h"
#include "core/log.h"
#include "domain/custom_assets.h"
#include "domain/paid_character.h"

namespace kibbo {
namespace {

constexpr std::string_view kLog = "kibbo.paid";

}  // namespace

CharacterDownloader::CharacterDownloader(Parts parts) : _parts(std::move(parts)) {}

// A second call for the same code gets the same future, so both callers see one result. The entry
// goes when the download ends, so a later call starts afresh. The callback holds this, so the
// downloader must outlive its running downloads.
Future<bool> CharacterDownloader::download(std::string code) {
    if (auto it = _running.find(code); it != _running.end()) {
        return it->second;
    }
    Future<bool> running = _download(code);
    // A download that ended before returning (no suspension) is not kept.
    if (!running.isReady()) {
        _running.emplace(code, running);
        running.whenComplete([this, code](Future<bool>) { _running.erase(code); });
    }
    return running;
}

Future<bool> CharacterDownloader::_download(std::string code) {
    const std::string petId = kPaidPetIdPrefix + code;
    // The code goes into the request's path and the package's folder name.
    if (!isPaidPetId(petId)) {
        logLine(kLog, code + ": not a catalog code");
        co_return false;
    }
    bool installed = false;
    try {
        Future<CustomAssets> asking = _parts.service.assets(code);
        CustomAssets assets = co_await asking;
        // Without this check, another pet's files would be installed and reported as success for
        // this code.
        if (assets.petId != petId) {
            logLine(kLog, code + ": the server delivered " + assets.petId);
            co_return false;
        }
        PetInstaller::OnProgress progress = [this, code](std::int64_t done, std::int64_t total) {
            if (_parts.onProgress) {
                _parts.onProgress(code, done, total);
            }
        };
        // Nothing here cancels an install, so the installer is told each time that it is still
        // wanted.
        PetInstaller::StillWanted always = [] { return true; };
        Future<bool> installing =
            _parts.installer.install(std::move(assets), always, PetOrigin::paid, progress);
        installed = co_await installing;
    } catch (...) {
        logLine(kLog, code + ": download failed (" + errorText(std::current_exception()) + ")");
        co_return false;
    }
    if (!installed) {
        co_return false;
    }
    if (_parts.onInstalled) {
        // The pet is already installed, so a failure in this step is logged and the result stays
        // true.
        try {
            Future<void> after = _parts.onInstalled(code);
            co_await after;
        } catch (...) {
            logLine(kLog, code + ": after install: " + errorText(std::current_exception()));
        }
    }
    co_return true;
}

}  // namespace kibbo
