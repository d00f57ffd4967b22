/*
 * Builds the application's services in one coroutine, run(), and connects them through references
 * and callbacks. Start-up moves from the data folder to the hidden window, the services, the quit
 * steps, the library bridge and the view, then boots the controller and starts the account keeper
 * and the first custom downloads. Callbacks capture `this` and look members up when called, so
 * several test a pointer that is set only later in start-up. Installed pets and characters both
 * end in a library rescan followed by a push over the bridge. Work that nobody waits for goes
 * through unawaited(), which is given a log name and a message.
 */
#include "app/pet_window/run_pet_window.h"

#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/start_trace.h"
#include "core/uuid.h"
#include "services/app_paths.h"
#include "services/device_facts.h"
#include "services/displays.h"
#include "services/native_window.h"
#include "services/pet_channel.h"

#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLog = "kibbo.pet_window";
constexpr const char* kCustomLog = "kibbo.custom";
constexpr const char* kPaidLog = "kibbo.paid";
constexpr const char* kLibraryFailed = "opening the library failed: ";
constexpr Duration kQuitGuard = 2s;
constexpr Duration kCareTick = 60s;
// Ten care ticks pass for each heartbeat, which makes six heartbeat events an hour.
constexpr Duration kHeartbeat = 600s;

// The application's own pictures lie beside the built-in pets.
std::string assetsFolderOf(std::string_view executablePath) {
    std::string pets = builtinPetsRootFor(executablePath);
    constexpr std::string_view kPets = "/pets";
    // A root of /opt/app/assets/pets gives /opt/app/assets, and the tray icon is then
    // /opt/app/assets/tray.png. A root with another ending comes back unchanged.
    if (pets.ends_with(kPets)) {
        pets.resize(pets.size() - kPets.size());
    }
    return pets;
}

}  // namespace

PetWindowComposition::PetWindowComposition(EngineFacilities& facilities) : _f(facilities) {}

PetWindowComposition::~PetWindowComposition() = default;

// run() hands this to waitUntilReadyToShow. Each call is awaited before the next begins, so a
// failure skips the calls after it and travels out through the returned future.
Future<void> PetWindowComposition::_readyToShow() {
    co_await _f.window.setFrameless();
    co_await _f.window.setAlwaysOnTop(true);
    co_await _f.window.setHasShadow(false);
    co_await _f.window.setPreventClose(true);
}

std::string PetWindowComposition::_trayIconPath() const {
    return assetsFolderOf(_f.executablePath) + "/tray.png";
}

// Other work can run on the loop at each co_await, so callbacks registered earlier may fire while
// later members are still null. An exception that leaves this coroutine ends start-up at that
// step; a failure in work started through unawaited() does not.
Future<void> PetWindowComposition::run() {
    startMark("pet window entry");
    // Without HOME this throws and the pet window never opens.
    _dataFolder = appDataRoot();

    // The login item follows autostart.json; nobody waits for it.
    _autostart = std::make_unique<Autostart>(_f.loginItem, _dataFolder, _f.executablePath);
    unawaited(_autostart->apply(), kLog, "autostart failed: ");

    _petSizeStore = std::make_unique<PetSizeStore>(_dataFolder);
    // Read before the options are filled in, because the side of the square window comes from it.
    // _petWindowParts() later hands the same value to the view.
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
    startMark("window ready");

    // The services, each handed what it needs of those made before it.
    _deviceIdentity = std::make_unique<DeviceIdentity>(_dataFolder);
    // The account keeper is made further down and needs this client itself. Looking it up on each
    // call breaks that circle: until it exists there is no token to give, and an expired one is
    // ignored.
    _api = std::make_unique<ApiClient>(
        _f.http, apiBaseFrom(std::getenv("KIBBO_API_BASE")),
        [this] { return _accountKeeper ? _accountKeeper->token() : std::nullopt; },
        [this](const std::string& token) {
            if (_accountKeeper) {
                _accountKeeper->expired(token);
            }
        });
    // The queue is given only a way to send; the device id is added here, to each batch.
    _telemetry = std::make_unique<TelemetryQueue>(_dataFolder, [this](Json events) {
        return _api->events(_deviceIdentity->id(), std::move(events));
    });
    // Two paths lead to the cache: the controller calls ensure() to get a prepared file for a
    // clip, and the renewing player calls renew() when such a file turns out to be corrupt.
    _matteCache = std::make_unique<MatteCache>(
        matteCacheRoot(_dataFolder), [this](std::string destination, std::string source) {
            return Seethru::prepare(_f.methodChannels, std::move(destination), std::move(source));
        });
    _clipPlayer = std::make_unique<AlphaClipPlayer>(
        _f.methodChannels, [this] { return _f.clipSurface.nextFrameDrawn(); });
    // Only the controller plays through this wrapper. The view and the quit step are given the
    // plain player underneath, which is also the one that gets disposed.
    _renewingPlayer = std::make_unique<RenewingClipPlayer>(
        *_clipPlayer, [this](const std::string& file) { return _matteCache->renew(file); });
    _libraryLauncher = std::make_unique<LibraryLauncher>(_f.windows);
    _petLibrary = std::make_unique<PetLibrary>(builtinPetsRoot(), customPetsRoot(_dataFolder));
    _settingsStore = std::make_unique<SettingsStore>(_dataFolder);
    _controller = std::make_unique<PetWindowController>(
        *_petLibrary, *_settingsStore,
        [this](std::string clip) { return _matteCache->ensure(std::move(clip)); }, *_renewingPlayer,
        [this](const std::string& petId, bool newlyAdopted) {
            _telemetry->track(newlyAdopted ? "pet_adopt" : "pet_switch", petId);
        },
        [this](const LibraryState& state) {
            // The bridge comes later in start-up; before it there is no library window.
            return _petBridge ? _petBridge->pushState(state) : readyFuture();
        });
    // Delivered custom pets and catalog characters, installed beside each other under
    // the custom pet root (their ids never collide: different prefixes).
    _customDownloader = std::make_unique<CustomDownloader>(CustomDownloader::Parts{
        .root = customPetsRoot(_dataFolder),
        .api = *_api,
        .transport = _f.downloads,
        .signedIn = [this] { return _accountKeeper != nullptr && _accountKeeper->signedIn(); },
        .onInstalled =
            [this](std::vector<CustomDelivery> deliveries) {
                return _customPetsInstalled(std::move(deliveries));
            },
    });
    _characterService = std::make_unique<CharacterService>(*_api);
    _characterInstaller = std::make_unique<PetInstaller>(customPetsRoot(_dataFolder), _f.downloads);
    _characterDownloader = std::make_unique<CharacterDownloader>(CharacterDownloader::Parts{
        .service = *_characterService,
        .installer = *_characterInstaller,
        .onProgress =
            [this](const std::string& code, std::int64_t done, std::int64_t total) {
                // Progress is only reported to the library window, so without a bridge it is
                // dropped and the download is not disturbed.
                if (_petBridge) {
                    unawaited(_petBridge->pushCharacterProgress(code, done, total), kPaidLog,
                              "progress push failed: ");
                }
            },
        .onInstalled = [this](const std::string& code) { return _characterInstalled(code); },
    });
    _windowMover = std::make_unique<DesktopWindowMover>(_f.window, NativeWindow(_f.methodChannels),
                                                        kPetWindowTitle);
    _statsStore = std::make_unique<StatsStore>(_dataFolder);
    _statsKeeper = std::make_unique<StatsKeeper>(*_statsStore, [this] {
        // Cloud sync comes later in start-up; nothing is saved before it.
        if (_syncService) {
            _syncService->statsChanged();
        }
    });
    _voiceStore = std::make_unique<VoiceStore>(_dataFolder);
    _walkDriver = std::make_unique<WalkDriver>(
        *_windowMover,
        [this] {
            // The pet is looked up on each call, so the driver need not be told when the user
            // switches pets. With no current pet the answer is right.
            PetPtr pet = _controller->currentPet();
            return pet ? pet->walkFacing : Facing::right;
        },
        [this](Rect frame) { return displayWorkArea(_f.displays, frame); });
    _hudTransport = _f.windows.channel("kibbo/hud");
    _voicePlayer = platformVoicePlayer(_f.processes);
    _needsStore = std::make_unique<NeedsStore>(_dataFolder);
    // Designated initialisers have to follow the order in which Companion::Parts declares its
    // fields, so a new entry must go in its declared place, not simply at the end.
    _companion = std::make_unique<Companion>(Companion::Parts{
        .hudTransport = *_hudTransport,
        .mover = *_windowMover,
        .needs = *_needsStore,
        .onInteracted =
            [this](std::string petId, std::string kind) {
                _telemetry->track("interact", std::move(petId), Json{{"kind", std::move(kind)}});
            },
        .onVoiceChanged =
            [this](std::string petId, std::string voice) {
                // A voice change goes to telemetry first, then to cloud sync and the library
                // window if they exist yet. petId and voice are moved from here, so the code below
                // must not read them; the push takes the full set of choices from the store
                // instead.
                _telemetry->track("voice_change", std::move(petId),
                                  Json{{"voice", std::move(voice)}});
                if (_syncService) {
                    _syncService->voiceChanged();
                }
                if (_petBridge) {
                    unawaited(_petBridge->pushVoices(_voiceStore->all()), kLog,
                              "voices push failed: ");
                }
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

    // Unlike the companion's onVoiceChanged, this callback does not call the sync service, so a
    // change that arrives here is not reported back to it.
    _petSyncLocal = std::make_unique<PetSyncLocal>(
        *_controller, *_statsKeeper, *_voiceStore, [this](const VoiceChoices& choices) {
            if (_petBridge) {
                unawaited(_petBridge->pushVoices(choices), kLog, "voices push failed: ");
            }
        });
    // The account keeper is built with a reference to this service, so the service comes first,
    // although it has to ask whether someone is signed in. Its callback answers false until the
    // keeper exists.
    _syncService = std::make_unique<SyncService>(SyncService::Parts{
        .dataFolder = _dataFolder,
        .api = *_api,
        .local = *_petSyncLocal,
        .settingsFile = _settingsStore->file(),
        .signedIn = [this] { return _accountKeeper && _accountKeeper->signedIn(); },
        .voiceFile = _voiceStore->file(),
    });
    _accountStore = std::make_unique<AccountStore>(_dataFolder);
    _accountKeeper = std::make_unique<AccountKeeper>(AccountKeeper::Parts{
        .api = *_api,
        .deviceId = _deviceIdentity->id(),
        .deviceName = deviceName(),
        .store = *_accountStore,
        .sync = *_syncService,
        .track = [this](const std::string& event) { _telemetry->track(event); },
        .onView =
            [this](const AccountView& view) {
                if (_petBridge) {
                    unawaited(_petBridge->pushAccount(view), kLog, "account push failed: ");
                }
            },
        .afterSync = [this] { startCustomDownloads(); },
    });

    // Start-up does not depend on the server's answer: the greeting runs on its own and a failure
    // is only logged.
    unawaited(_api->hello(_deviceIdentity->id(), osName()), "kibbo.api", "hello failed: ");
    _telemetry->track("app_start", std::nullopt, Json{{"version", kAppVersion}});
    _telemetry->start();

    // The periodic work begins here, before the pet has booted, because the telemetry queue, the
    // stats keeper and the account keeper that the two callbacks use without a check now all
    // exist.
    _heartbeat = Timer::periodic(kHeartbeat, [this] { _telemetry->track("heartbeat"); });
    _careTick = Timer::periodic(kCareTick, [this] {
        _statsKeeper->tick();
        unawaited(_accountKeeper->tick(), "kibbo.account", "account tick failed: ");
    });

    // The orderly end: what the user sees goes first, then what runs underneath.
    std::vector<AppExit::Step> first = {
        [this] { return _companion->shutdown(); },
        // The click-through poll stops with the window: it would poll it all through the
        // quit.
        [this] {
            if (_petWindowApp) {  // none when the quit comes during start-up
                _petWindowApp->stopPolling();
            }
            // A step has to return a future, so one that finishes at once returns a future that is
            // already complete.
            return readyFuture();
        },
        [this] { return _f.window.hide(); },
        [this] { return _libraryLauncher->hideIfOpen(); },
    };
    std::vector<AppExit::Step> then = {
        [this] { return _clipPlayer->dispose(); },
        [this] { return _f.tray.destroy(); },
        [this] { return _f.hotKeys.unregisterAll(); },
        [this] {
            // The timers are cancelled before the queue is disposed; otherwise a heartbeat could
            // still be tracked on a disposed queue.
            _careTick.cancel();
            _heartbeat.cancel();
            _telemetry->dispose();
            return readyFuture();
        },
    };
    // The steps capture only `this`, so they may name objects made further down, such as
    // _petWindowApp, provided they test them when the quit comes.
    _appExit = std::make_unique<AppExit>(
        std::move(first), std::move(then), [this] { return _f.window.destroy(); }, kQuitGuard);
    // Listening starts only now because _quit() uses _appExit without a check. A request that
    // arrives during the rest of start-up is already passed on to it.
    _quitRequests = _f.quitRequests.listen([this] { _quit(); });
    // The state lambda spells out its return type because a lambda without one returns by value,
    // which would copy the library state instead of referring to the controller's own.
    _closePolicy = std::make_unique<ClosePolicy>(ClosePolicy::Parts{
        .state = [this]() -> const LibraryState& { return _controller->state(); },
        .hasPet = [this] { return _controller->currentPet() != nullptr; },
        .listen =
            [this](std::function<void()> f) { return _controller->addListener(std::move(f)); },
        .quit = [this] { return _appExit->quit(); },
        .openLibrary = [this] { return _libraryLauncher->open(); },
    });
    _voices = std::make_unique<Voices>(*_voiceStore, *_companion);
    _libraryTransport = _f.windows.channel(pet_channel::kName);
    // Made after the objects its handlers call, since they use them without a check. From here on
    // the `if (_petBridge)` tests above succeed and pushes go out.
    _petBridge = std::make_unique<PetWindowBridge>(
        *_libraryTransport, *_accountKeeper,
        PetWindowBridge::Services{
            .adopt = [this](std::string petId) { return _controller->adopt(std::move(petId)); },
            .state = [this] { return _controller->state(); },
            .voiceChoices = [this] { return _voices->choices(); },
            .chooseVoice =
                [this](std::string petId, std::optional<std::string> voice) {
                    _voices->choose(petId, std::move(voice));
                },
            .libraryClosing = [this] { return _closePolicy->libraryClosing(); },
            .quit = [this] { _quit(); },
            .runCustom = [this] { return _customDownloader->run(); },
            .downloadCharacter =
                [this](std::string code) {
                    return _characterDownloader->download(std::move(code));
                },
        });
    _petBridge->start();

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
    // Started after the desktop controls are made, because the view's hiddenChanged hook calls
    // refreshTray() on them without a check.
    _petWindowApp->start();

    // Nobody waits for the HUD window; if it cannot be created, the failure is logged and the pet
    // still boots.
    unawaited(_f.windows.createWindow("hud_window", true), "kibbo.hud", "panel window failed: ");

    // A swap cut short by a killed process is finished before the library is read.
    PetInstaller::recoverSwaps(customPetsRoot(_dataFolder));
    startMark("services made");
    // Awaited because the code below depends on the outcome: currentPet() decides whether the
    // library window opens.
    co_await _controller->boot();
    startMark("pet booted");
    // From here on a settings change is the user's, not the boot's.
    _petSyncLocal->watchSettings([this] { _syncService->settingsChanged(); });
    // The account keeper holds the sync service, which reaches the controller through
    // _petSyncLocal, so it is started once the controller has booted.
    _accountKeeper->start();
    // This pass does not wait for a sync; the account keeper's afterSync starts another one later.
    startCustomDownloads();

    // Without a current pet the library window opens by itself. One that cannot open
    // leaves the tray's way to it; it does not undo the start-up.
    if (_controller->currentPet() == nullptr) {
        co_await loggingFailure(_libraryLauncher->open(), kLog, kLibraryFailed);
    }
}

// Dereferences members that run() has already set, so it must be called after the companion and
// the services before it are made. _desktopControls is still null at this point and is therefore
// read only inside a callback.
PetWindowApp::Parts PetWindowComposition::_petWindowParts() {
    // The window is looked up by the title it was given in run(), so both places must use
    // kPetWindowTitle. The two lambdas below each keep their own copy of the handle and are
    // mutable so that they can call its non-const members.
    NativeWindowHandle handle = NativeWindow(_f.methodChannels).find(kPetWindowTitle);
    // The lambdas capture this reference by reference, which binds them to the companion itself
    // and not to the local name, so they stay valid after the function returns for as long as the
    // companion lives.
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

void PetWindowComposition::startCustomDownloads() {
    unawaited(_customDownloader->run(), kCustomLog, "custom downloads failed: ");
}

// The two steps fail separately: after a rescan that throws, the pets are still announced, and a
// failed announcement is logged too, so the downloader sees neither error.
Future<void> PetWindowComposition::_customPetsInstalled(std::vector<CustomDelivery> deliveries) {
    try {
        _controller->rescan();
    } catch (...) {
        logLine(kCustomLog, "rescan after install failed: " + errorText(std::current_exception()));
    }
    std::vector<ReadyPet> ready;
    for (const CustomDelivery& delivery : deliveries) {
        ready.push_back(ReadyPet{delivery.petId, delivery.name});
    }
    try {
        Future<void> announcing = _petBridge->pushReady(std::move(ready));
        co_await announcing;
    } catch (...) {
        logLine(kCustomLog, "announcing ready pets failed: " + errorText(std::current_exception()));
    }
}

// A failed rescan is only logged, but a failed push, unlike in _customPetsInstalled, reaches the
// character downloader through the returned future.
Future<void> PetWindowComposition::_characterInstalled(std::string code) {
    try {
        _controller->rescan();
    } catch (...) {
        logLine(kPaidLog, "rescan after installing " + code +
                              " failed: " + errorText(std::current_exception()));
    }
    // Sent even when the rescan failed, with whatever state the controller then holds. The bridge
    // exists by now, because character downloads are requested through it.
    Future<void> pushing = _petBridge->pushState(_controller->state());
    co_await pushing;
}

void PetWindowComposition::_openLibrary() {
    unawaited(_libraryLauncher->open(), kLog, kLibraryFailed);
}

// For callers that do not wait for the quit. The close policy and the view are given the future of
// quit() instead.
void PetWindowComposition::_quit() {
    unawaited(_appExit->quit(), kLog, "quit failed: ");
}

Future<void> runPetWindow(EngineFacilities& facilities) {
    // The engine's objects take ownership before run() begins, because the callbacks it registers
    // hold `this` and go on being called after start-up has completed.
    auto& composition = facilities.objects.keep(std::make_unique<PetWindowComposition>(facilities));
    co_await composition.run();
}

}  // namespace kibbo
