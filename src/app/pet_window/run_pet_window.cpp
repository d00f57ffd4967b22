#include "app/pet_window/run_pet_window.h"

#include "core/error_text.h"
#include "core/log.h"
#include "core/uuid.h"
#include "services/app_paths.h"
#include "services/displays.h"
#include "services/native_window.h"

#include <chrono>
#include <exception>
#include <string_view>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr Duration kQuitGuard = 2s;
constexpr Duration kCareTick = 60s;

// The application's own pictures lie beside the built-in pets.
std::string assetsFolderOf(std::string_view executablePath) {
    std::string pets = builtinPetsRootFor(executablePath);
    constexpr std::string_view kPets = "/pets";
    if (pets.ends_with(kPets)) {
        pets.resize(pets.size() - kPets.size());
    }
    return pets;
}

// Runs a step that must not stop the composition: its failure is logged.
Future<void> loggingFailure(Future<void> step, std::string logName, std::string prefix) {
    try {
        co_await step;
    } catch (...) {
        logLine(logName, prefix + errorText(std::current_exception()));
    }
}

}  // namespace

PetWindowComposition::PetWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

PetWindowComposition::~PetWindowComposition() = default;

Future<void> PetWindowComposition::_readyToShow() {
    co_await _f.window.setFrameless();
    co_await _f.window.setAlwaysOnTop(true);
    co_await _f.window.setHasShadow(false);
    co_await _f.window.setPreventClose(true);
}

Future<void> PetWindowComposition::_createHudWindow() {
    try {
        co_await _f.windows.createWindow("hud_window", true);
    } catch (...) {
        logLine("kibbo.hud", "panel window failed: " + errorText(std::current_exception()));
    }
}

bool PetWindowComposition::_hasCurrentPet() const {
    return false;  // the pet window controller (object 13) answers this once it exists
}

void PetWindowComposition::_setHidden(bool hidden) {
    _hidden = hidden;
    // The pet is visible when there is a current pet and the user did not hide it.
    if (_hasCurrentPet() && !_hidden) {
        _f.window.show();
    } else {
        _f.window.hide();
    }
    if (_desktopControls) {
        _desktopControls->setUpTray();
    }
}

std::string PetWindowComposition::_trayIconPath() const {
    return assetsFolderOf(_f.executablePath) + "/tray.png";
}

Future<void> PetWindowComposition::run() {
    // 1. The data folder; without HOME this fails and the pet window never opens.
    _dataFolder = appDataRoot();

    // 2. The login item follows autostart.json; not awaited.
    _autostart = std::make_unique<Autostart>(_f.loginItem, _dataFolder, _f.executablePath);
    _autostart->apply();

    // 3. The remembered pet size arrives with its store.

    // 4. The window, hidden, with the pet window's options.
    co_await _f.window.initialise();
    WindowOptions options;
    options.size = Size{_petSide, _petSide};
    options.transparentBackground = true;
    options.skipTaskbar = true;
    options.title = kPetWindowTitle;
    options.hiddenTitleBar = true;
    co_await _f.window.waitUntilReadyToShow(options, [this] { return _readyToShow(); });

    // 5. Objects 4 to 26 in their order.
    _libraryLauncher = std::make_unique<LibraryLauncher>(_f.windows);
    _petLibrary = std::make_unique<PetLibrary>(builtinPetsRoot(), customPetsRoot(_dataFolder));
    _settingsStore = std::make_unique<SettingsStore>(_dataFolder);
    _windowMover = std::make_unique<DesktopWindowMover>(_f.window, NativeWindow(_f.methodChannels),
                                                        kPetWindowTitle);
    _statsStore = std::make_unique<StatsStore>(_dataFolder);
    _statsKeeper = std::make_unique<StatsKeeper>(*_statsStore, [] {
        // SyncService.statsChanged joins here.
    });
    _walkDriver = std::make_unique<WalkDriver>(
        *_windowMover,
        [] {
            // The current pet's walkFacing once the controller exists.
            return Facing::right;
        },
        [this](Rect frame) { return displayWorkArea(_f.displays, frame); });
    _needsStore = std::make_unique<NeedsStore>(_dataFolder);

    // 6. The device greeting and 7. "app_start" with the telemetry queue arrive with
    // the API client and the telemetry queue.

    // 8. The periodic timers: the care tick now, the 600 s heartbeat with telemetry.
    _careTick = Timer::periodic(kCareTick, [this] {
        _statsKeeper->tick();
        // AccountKeeper.tick joins here; neither is awaited.
    });

    // 9. Objects 27 to 31.
    std::vector<AppExit::Step> first = {
        // Companion.shutdown joins here.
        [this] { return _f.window.hide(); },
        [this] { return _libraryLauncher->hideIfOpen(); },
    };
    std::vector<AppExit::Step> then = {
        // AlphaClipPlayer.dispose joins here.
        [this] { return _f.tray.destroy(); },
        [this] { return _f.hotKeys.unregisterAll(); },
        [this] {
            _heartbeat.cancel();
            _careTick.cancel();
            // TelemetryQueue.dispose joins here.
            return readyFuture();
        },
    };
    _appExit = std::make_unique<AppExit>(
        std::move(first), std::move(then), [this] { return _f.window.destroy(); }, kQuitGuard);
    _quitRequests = _f.quitRequests.listen([this] { _appExit->quit(); });

    // 10. Objects 32 and 33: the view.
    _f.views.mountPetWindow();
    DesktopControls::Hooks hooks{
        .openLibrary =
            [this] {
                loggingFailure(_libraryLauncher->open(), "kibbo.pet_window",
                               "opening the library failed: ");
            },
        .isHidden = [this] { return _hidden; },
        .setHidden = [this](bool hidden) { _setHidden(hidden); },
        .chooseAutostart = [this](bool on) { _autostart->choose(on); },
        .quit = [this] { _appExit->quit(); },
    };
    _desktopControls = std::make_unique<DesktopControls>(
        _f.tray, _f.hotKeys, _f.window, _trayIconPath(), uuidV4(), false, std::move(hooks));
    _desktopControls->start();

    // 11. The HUD window, hidden; not awaited.
    _createHudWindow();

    // 12. to 15.: controller boot, sync watch, account start, custom downloads.

    // 16. Without a current pet the library window opens by itself. A library window
    // that cannot open leaves the tray's way to it; it does not undo the start-up.
    if (!_hasCurrentPet()) {
        co_await loggingFailure(_libraryLauncher->open(), "kibbo.pet_window",
                                "opening the library failed: ");
    }
}

Future<void> runPetWindow(EngineFacilities& facilities) {
    auto& composition = facilities.objects.keep(std::make_unique<PetWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
