#include "app/pet_window/run_pet_window.h"

#include "core/async/unawaited.h"
#include "core/uuid.h"
#include "services/app_paths.h"
#include "services/displays.h"
#include "services/native_window.h"

#include <chrono>
#include <random>
#include <string_view>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLog = "kibbo.pet_window";
constexpr const char* kLibraryFailed = "opening the library failed: ";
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

}  // namespace

PetWindowComposition::PetWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

PetWindowComposition::~PetWindowComposition() = default;

Future<void> PetWindowComposition::_readyToShow() {
    co_await _f.window.setFrameless();
    co_await _f.window.setAlwaysOnTop(true);
    co_await _f.window.setHasShadow(false);
    co_await _f.window.setPreventClose(true);
}

std::string PetWindowComposition::_trayIconPath() const {
    return assetsFolderOf(_f.executablePath) + "/tray.png";
}

Future<void> PetWindowComposition::run() {
    // Without HOME this throws and the pet window never opens.
    _dataFolder = appDataRoot();

    // The login item follows autostart.json; nobody waits for it.
    _autostart = std::make_unique<Autostart>(_f.loginItem, _dataFolder, _f.executablePath);
    unawaited(_autostart->apply(), kLog, "autostart failed: ");

    _petSizeStore = std::make_unique<PetSizeStore>(_dataFolder);
    _petSize = _petSizeStore->load();

    // The window, hidden, with the pet window's options.
    co_await _f.window.initialise();
    WindowOptions options;
    const double side = pixelsOf(_petSize);
    options.size = Size{side, side};
    options.transparentBackground = true;
    options.skipTaskbar = true;
    options.title = kPetWindowTitle;
    options.hiddenTitleBar = true;
    co_await _f.window.waitUntilReadyToShow(options, [this] { return _readyToShow(); });

    // The services, each handed what it needs of those made before it.
    _matteCache = std::make_unique<MatteCache>(
        matteCacheRoot(_dataFolder), [this](std::string destination, std::string source) {
            return Seethru::prepare(_f.methodChannels, std::move(destination), std::move(source));
        });
    _clipPlayer = std::make_unique<AlphaClipPlayer>(
        _f.methodChannels, [this] { return _f.clipSurface.nextFrameDrawn(); });
    _renewingPlayer = std::make_unique<RenewingClipPlayer>(
        *_clipPlayer, [this](const std::string& file) { return _matteCache->renew(file); });
    _libraryLauncher = std::make_unique<LibraryLauncher>(_f.windows);
    _petLibrary = std::make_unique<PetLibrary>(builtinPetsRoot(), customPetsRoot(_dataFolder));
    _settingsStore = std::make_unique<SettingsStore>(_dataFolder);
    _controller = std::make_unique<PetWindowController>(
        *_petLibrary, *_settingsStore,
        [this](std::string clip) { return _matteCache->ensure(std::move(clip)); }, *_renewingPlayer,
        [](const std::string&, bool) {}, [](const LibraryState&) { return readyFuture(); });
    _windowMover = std::make_unique<DesktopWindowMover>(_f.window, NativeWindow(_f.methodChannels),
                                                        kPetWindowTitle);
    _statsStore = std::make_unique<StatsStore>(_dataFolder);
    _statsKeeper = std::make_unique<StatsKeeper>(*_statsStore, [] {
        // SyncService.statsChanged joins here.
    });
    _voiceStore = std::make_unique<VoiceStore>(_dataFolder);
    _walkDriver = std::make_unique<WalkDriver>(
        *_windowMover,
        [this] {
            PetPtr pet = _controller->currentPet();
            return pet ? pet->walkFacing : Facing::right;
        },
        [this](Rect frame) { return displayWorkArea(_f.displays, frame); });
    _hudTransport = _f.windows.channel("kibbo/hud");
    _voicePlayer = platformVoicePlayer(_f.processes);
    _needsStore = std::make_unique<NeedsStore>(_dataFolder);
    _companion = std::make_unique<Companion>(Companion::Parts{
        .hudTransport = *_hudTransport,
        .mover = *_windowMover,
        .needs = *_needsStore,
        .onInteracted =
            [](std::string, std::string) {
                // Telemetry's "interact" joins here.
            },
        .onVoiceChanged =
            [](std::string, std::string) {
                // Telemetry's "voice_change", SyncService.voiceChanged and
                // PetWindowBridge.pushVoices join here.
            },
        .stage = *_controller,
        .stats = *_statsKeeper,
        .voicePlayer = *_voicePlayer,
        .voiceStore = *_voiceStore,
        .walks = *_walkDriver,
        .displays = _f.displays,
        .random = [generator =
                       std::mt19937_64(std::random_device{}())]() mutable { return generator(); },
    });

    _careTick = Timer::periodic(kCareTick, [this] { _statsKeeper->tick(); });

    // The orderly end: what the user sees goes first, then what runs underneath.
    std::vector<AppExit::Step> first = {
        [this] { return _companion->shutdown(); },
        [this] { return _f.window.hide(); },
        [this] { return _libraryLauncher->hideIfOpen(); },
    };
    std::vector<AppExit::Step> then = {
        [this] { return _clipPlayer->dispose(); },
        [this] { return _f.tray.destroy(); },
        [this] { return _f.hotKeys.unregisterAll(); },
        [this] {
            _careTick.cancel();
            return readyFuture();
        },
    };
    _appExit = std::make_unique<AppExit>(
        std::move(first), std::move(then), [this] { return _f.window.destroy(); }, kQuitGuard);
    _quitRequests = _f.quitRequests.listen([this] { _quit(); });
    _voices = std::make_unique<Voices>(*_voiceStore, *_companion);

    // The view.
    _petWindowApp = std::make_unique<PetWindowApp>(_petWindowParts());
    _f.views.mountPetWindow(*_petWindowApp);
    DesktopControls::Hooks hooks{
        .openLibrary = [this] { _openLibrary(); },
        .isHidden = [this] { return _petWindowApp->hidden(); },
        .setHidden = [this](bool hidden) { _petWindowApp->setHidden(hidden); },
        .chooseAutostart =
            [this](bool on) {
                unawaited(_autostart->choose(on), kLog, "choosing autostart failed: ");
            },
        .quit = [this] { _quit(); },
    };
    _desktopControls =
        std::make_unique<DesktopControls>(_f.tray, _f.hotKeys, _f.window, _trayIconPath(), uuidV4(),
                                          _autostart->wanted(), std::move(hooks));
    unawaited(_desktopControls->start(), kLog, "desktop controls failed: ");
    _petWindowApp->start();

    unawaited(_f.windows.createWindow("hud_window", true), "kibbo.hud", "panel window failed: ");

    co_await _controller->boot();

    // Without a current pet the library window opens by itself. One that cannot open
    // leaves the tray's way to it; it does not undo the start-up.
    if (_controller->currentPet() == nullptr) {
        co_await loggingFailure(_libraryLauncher->open(), kLog, kLibraryFailed);
    }
}

PetWindowApp::Parts PetWindowComposition::_petWindowParts() {
    NativeWindowHandle handle = NativeWindow(_f.methodChannels).find(kPetWindowTitle);
    Companion& companion = *_companion;
    return PetWindowApp::Parts{
        .stage = *_controller,
        .failureText = [this] { return _controller->failureText(); },
        .clips = *_clipPlayer,
        .surface = _f.clipSurface,
        .window = _f.window,
        .mover = *_windowMover,
        .walks = *_walkDriver,
        .mirrored = [this] { return _walkDriver->mirrored(); },
        .workAreaOf = [this](Rect frame) { return displayWorkArea(_f.displays, frame); },
        .cursor = [handle]() mutable { return handle.cursor(); },
        .setIgnoresMouse = [handle](bool ignore) mutable { handle.setIgnoresMouse(ignore); },
        .sizeStore = *_petSizeStore,
        .size = _petSize,
        .openLibrary = [this] { return _libraryLauncher->open(); },
        .quit = [this] { return _appExit->quit(); },
        .hiddenChanged = [this] { _desktopControls->refreshTray(); },
        .companion =
            {
                .speech = companion.speech(),
                .setHidden = [&companion](bool hidden) { companion.setHidden(hidden); },
                .userAction = [&companion](std::string key) { return companion.userAction(key); },
                .chooseVoice =
                    [&companion](std::optional<std::string> voice) {
                        companion.chooseVoice(std::move(voice));
                    },
                .currentVoice = [&companion] { return companion.currentVoice(); },
                .voices = [&companion] { return companion.availableVoices(); },
                .petEnter = [&companion] { companion.petEnter(); },
                .petExit = [&companion] { companion.petExit(); },
                .dragStarted = [&companion] { companion.dragStarted(); },
                .dragEnded = [&companion] { companion.dragEnded(); },
            },
    };
}

void PetWindowComposition::_openLibrary() {
    unawaited(_libraryLauncher->open(), kLog, kLibraryFailed);
}

void PetWindowComposition::_quit() {
    unawaited(_appExit->quit(), kLog, "quit failed: ");
}

Future<void> runPetWindow(EngineFacilities& facilities) {
    auto& composition = facilities.objects.keep(std::make_unique<PetWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
