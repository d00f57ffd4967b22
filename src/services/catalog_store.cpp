/*
 * Caches the paid catalog and its card pictures on disk. The catalog is replaced whole, while
 * cards are fetched one by one into a ".part" file that is renamed once complete. A broken cache
 * therefore costs a log line and a new fetch, not an error for the reader.
 */
#include "services/catalog_store.h"

#include "core/error_text.h"
#include "core/file_calls.h"
#include "core/json_file.h"
#include "core/log.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kibbo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "kibbo.catalog";

}  // namespace

CatalogStore::CatalogStore(const std::string& dataFolder) : _folder(dataFolder + "/catalog") {}

std::optional<std::vector<PaidCharacter>> CatalogStore::load() const {
    JsonFileRead read = readJsonFile(_folder + "/catalog.json");
    switch (read.status) {
        case FileReadStatus::ok:
            return paidCatalogFrom(read.value);
        // No file is the normal state before the first save, so it is not logged.
        case FileReadStatus::missing:
            return std::nullopt;
        case FileReadStatus::unreadable:
        case FileReadStatus::failed:
            break;
    }
    logLine(kLog, "catalog.json unreadable (" + read.error + "); nothing cached");
    return std::nullopt;
}

void CatalogStore::save(const std::vector<PaidCharacter>& catalog) const {
    writeJsonAtomic(_folder + "/catalog.json", paidCatalogToJson(catalog));
}

std::string CatalogStore::cardFile(const std::string& code) const {
    return _folder + "/cards/" + code + ".jpg";
}

Future<void> CatalogStore::cacheCard(PaidCharacter character, DownloadTransport& transport) const {
    if (!character.cardUrl) {
        co_return;
    }
    const std::string card = cardFile(character.code);
    std::error_code ec;
    // file_size returns the largest possible number on failure, which passes "> 0"; the check of
    // ec must come after it to catch that.
    if (fs::is_regular_file(card, ec) && fs::file_size(card, ec) > 0 && !ec) {
        co_return;
    }
    // The part file sits in the same folder as the card, so the rename stays within one file
    // system and replaces any empty card in one step.
    const std::string part = card + ".part";
    std::string failure;
    try {
        fs::create_directories(_folder + "/cards");
        Future<void> downloading = transport.download(*character.cardUrl, part);
        co_await downloading;
        if (fileCalls().rename(part.c_str(), card.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "rename " + part);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.empty()) {
        logLine(kLog, "card " + character.code + " not cached (" + failure + ")");
    }
}

}  // namespace kibbo
