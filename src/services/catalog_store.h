#pragma once

// The library window's copy of the catalog, so the next start shows it at once:
//
//   <data>/catalog/catalog.json       the last fetched catalog, in the service's order
//   <data>/catalog/cards/<code>.jpg   a character's card picture, as downloaded
//   <data>/catalog/cards/<code>.jpg.part  a card being downloaded
//
// Loop thread of the library window only.

#include "core/async/future.h"
#include "domain/paid_character.h"
#include "facilities/download_transport.h"

#include <optional>
#include <string>
#include <vector>

namespace kibbo {

class CatalogStore {
  public:
    explicit CatalogStore(const std::string& dataFolder);

    // None when nothing is cached, or when catalog.json cannot be read or decoded
    // ("catalog.json unreadable (...); nothing cached" under "kibbo.catalog"; the file
    // stays). A JSON value that is not a list reads as an empty catalog.
    std::optional<std::vector<PaidCharacter>> load() const;
    // Atomic write of catalog.json; throws as writeJsonAtomic does.
    void save(const std::vector<PaidCharacter>& catalog) const;
    // The card file of `code` (whether or not it exists).
    std::string cardFile(const std::string& code) const;
    // Downloads the card unless there is no address or a non-empty card is on disk.
    // Never fails: a failure is logged ("card <code> not cached (...)") and a ".part"
    // left for the next attempt to overwrite.
    Future<void> cacheCard(PaidCharacter character, DownloadTransport& transport) const;

    const std::string& folder() const { return _folder; }

  private:
    std::string _folder;
};

}  // namespace kibbo
