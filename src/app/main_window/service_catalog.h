#pragma once

// The library window's catalog: fetched from the service, kept on disk with its card
// pictures between starts.

#include "app/main_window/main_window_model.h"
#include "facilities/download_transport.h"
#include "services/catalog_store.h"
#include "services/character_service.h"

namespace kibbo {

class ServiceCatalog final : public CatalogSource {
  public:
    // Everything given outlives the catalog.
    ServiceCatalog(CharacterService& service, CatalogStore& store, DownloadTransport& downloads)
        : _service(service), _store(store), _downloads(downloads) {}

    std::optional<std::vector<PaidCharacter>> loadCached() override { return _store.load(); }
    Future<std::vector<PaidCharacter>> fetch() override { return _service.catalog(); }
    void save(const std::vector<PaidCharacter>& catalog) override { _store.save(catalog); }
    std::optional<std::string> cardFile(const std::string& code) const override;
    Future<void> cacheCard(const PaidCharacter& character) override {
        return _store.cacheCard(character, _downloads);
    }

  private:
    CharacterService& _service;
    CatalogStore& _store;
    DownloadTransport& _downloads;
};

}  // namespace kibbo
