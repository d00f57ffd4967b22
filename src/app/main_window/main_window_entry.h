#pragma once

#include "app/main_window/main_window_bridge.h"
#include "app/main_window/main_window_model.h"
#include "app/main_window/service_catalog.h"
#include "app/main_window/service_custom_requests.h"
#include "core/async/future.h"
#include "core/subscription.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "services/account_store.h"
#include "services/api_client.h"
#include "services/catalog_store.h"
#include "services/character_service.h"
#include "services/custom_service.h"
#include "services/oss_uploader.h"
#include "services/pet_library.h"

#include <memory>

namespace kibbo {

inline constexpr const char* kLibraryWindowTitle = "Tovali";

// The library window's objects: its end of "kibbo/pet", its own scan of the pet
// folders, the catalog and request sources and the model the screens read. Lives as
// long as the library window's engine.
class MainWindowComposition {
  public:
    explicit MainWindowComposition(EngineFacilities& facilities);
    ~MainWindowComposition();
    MainWindowComposition(const MainWindowComposition&) = delete;
    MainWindowComposition& operator=(const MainWindowComposition&) = delete;

    // Opens the window, builds the objects, mounts the screens and starts the model.
    Future<void> run();

    MainWindowModel& model() { return *_model; }

  private:
    Future<void> _readyToShow();
    // Close hides the window once the pet window's close policy had its say; the model
    // follows the window's visibility.
    void _onWindowEvent(WindowEvent event);
    Future<void> _closeToHide();

    EngineFacilities& _f;
    std::unique_ptr<WindowChannelTransport> _transport;
    std::unique_ptr<MainWindowBridge> _bridge;
    std::unique_ptr<PetLibrary> _petLibrary;
    // The window's own client of the service, with the token read from the account
    // file at every call.
    std::unique_ptr<AccountStore> _accountStore;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<CharacterService> _characters;
    std::unique_ptr<CatalogStore> _catalogStore;
    std::unique_ptr<ServiceCatalog> _catalog;
    std::unique_ptr<CustomService> _customService;
    std::unique_ptr<ServiceCustomRequests> _requests;
    std::unique_ptr<OssUploader> _uploader;
    std::unique_ptr<CustomDeps> _customDeps;
    std::unique_ptr<MainWindowModel> _model;
    Subscription _windowEvents;
};

// The library window's engine: opens the window (1200 × 760, centred, at least
// 960 × 640, titled "Tovali"), shows and focuses it, mounts its screens and starts the
// model. Closing the window hides it.
Future<void> runMainWindow(EngineFacilities& facilities);

}  // namespace kibbo
