/*
 * Opens the library window, connects its services to the model its screens read, and keeps the
 * model informed of whether the window is visible. The entry function gives the composition to the
 * engine's object store, then waits for its run. That run shows the window first, builds each
 * service after the ones it depends on, listens for window events, and last mounts the screens and
 * starts the model. A close request afterwards hides the window, so the same objects serve it when
 * it returns.
 */
#include "app/main_window/main_window_entry.h"

#include "core/async/unawaited.h"
#include "services/app_paths.h"
#include "services/pet_channel.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.library";

}  // namespace

MainWindowComposition::MainWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

// Members are destroyed in reverse order of declaration: the event subscription first, then the
// model, then the services and the bridge it was given. Keep that order in the class when adding a
// member.
MainWindowComposition::~MainWindowComposition() = default;

Future<void> MainWindowComposition::_readyToShow() {
    // Prevent close first, so a close request reaches the window's listener.
    co_await _f.window.setPreventClose(true);
    co_await _f.window.show();
    co_await _f.window.focus();
}

Future<void> MainWindowComposition::run() {
    // 1. The window.
    co_await _f.window.initialise();
    WindowOptions options;
    options.size = Size{1200, 760};
    options.centred = true;
    options.minimumSize = Size{960, 640};
    options.title = kLibraryWindowTitle;
    co_await _f.window.waitUntilReadyToShow(options, [this] { return _readyToShow(); });

    // 2. to 8.: the pet library, the library channel and its bridge, and the model.
    const std::string dataFolder = appDataRoot();
    _petLibrary = std::make_unique<PetLibrary>(builtinPetsRoot(), customPetsRoot(dataFolder));
    _accountStore = std::make_unique<AccountStore>(dataFolder);
    _api = std::make_unique<ApiClient>(_f.http, apiBaseFrom(std::getenv("KIBBO_API_BASE")),
                                       [this] { return _accountStore->readToken(); });
    // Both services sign the window out when the service refuses the stored token.
    auto loginExpired = [this] {
        // The lambda is created before the model, so _model is looked up when a refusal arrives
        // and a null one is skipped.
        if (_model) {
            _model->loginExpired();
        }
    };
    _customService = std::make_unique<CustomService>(*_api, loginExpired);
    _requests = std::make_unique<ServiceCustomRequests>(*_customService);
    _uploader =
        std::make_unique<OssUploader>(_f.uploads, std::mt19937_64(std::random_device{}()), [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        });
    _customDeps = std::make_unique<CustomDeps>(
        CustomDeps{*_customService, *_uploader, _f.photoPicker, _f.photoPreparer});
    _characters = std::make_unique<CharacterService>(*_api, loginExpired);
    _catalogStore = std::make_unique<CatalogStore>(dataFolder);
    _catalog = std::make_unique<ServiceCatalog>(*_characters, *_catalogStore, _f.downloads);
    _transport = _f.windows.channel(pet_channel::kName);
    _bridge = std::make_unique<MainWindowBridge>(*_transport);
    // The scan goes in as a callback because the model repeats it whenever packages change.
    // Ownership of _customDeps stays here.
    _model = std::make_unique<MainWindowModel>(
        *_bridge, [this] { return _petLibrary->scan(); }, *_catalog, *_requests, _customDeps.get());

    // 9. Close hides the window.
    _windowEvents = _f.window.listen([this](WindowEvent event) { _onWindowEvent(event); });

    // 10. The screens, then the model's start.
    _f.views.mountLibraryWindow(*_model);
    co_await _model->start();
}

void MainWindowComposition::_onWindowEvent(WindowEvent event) {
    switch (event) {
        case WindowEvent::close:
            unawaited(_closeToHide(), kLog, "hiding the library failed: ");
            break;
        case WindowEvent::minimise:
            _model->setVisible(false);
            break;
        case WindowEvent::focus:
        case WindowEvent::restore:
            // Focus also arrives while the window is already shown; setVisible ignores a value it
            // already holds.
            _model->setVisible(true);
            break;
    }
}

Future<void> MainWindowComposition::_closeToHide() {
    _model->setVisible(false);
    // The pet window is told before the window disappears; hide() is not reached until this
    // completes.
    co_await _model->closing();
    co_await _f.window.hide();
}

Future<void> runMainWindow(EngineFacilities& facilities) {
    // The object store keeps the composition beyond this coroutine, since the callbacks set up in
    // run() hold its address.
    auto& composition =
        facilities.objects.keep(std::make_unique<MainWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
