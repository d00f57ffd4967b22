/*
 * Runs one engine per window inside a single process. startFirst and create build an Engine
 * through _make, which wires its window, views, object keeper and facilities together and lists it
 * in _engines; _start then queues the entry for a later loop turn. The engine's own code comes
 * back to the host through EngineWindows, by window id. A destroyed window reports to _destroyed,
 * which drops its engine or, for the first window, ends the process. Deferred callbacks carry a
 * lifetime token and an id instead of an engine pointer, since host or engine may be gone by then.
 */
#include "platform/engine_host.h"

#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"
#include "platform/qt_clip_surface.h"
#include "platform/qt_texture_registry.h"

#include <exception>
#include <iterator>
#include <stdexcept>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.windows";

}  // namespace

// One engine's view of the multi-window facility.
class EngineWindows final : public MultiWindow {
  public:
    EngineWindows(QtEngineHost& host, WindowChannelRegistry& channels, WindowId id,
                  std::string argument)
        : _host(host), _channels(channels), _id(std::move(id)), _argument(std::move(argument)) {}

    WindowId currentWindowId() const override { return _id; }
    std::string launchArgument() const override { return _argument; }
    Future<WindowId> createWindow(std::string argument, bool hidden) override {
        return _host.create(std::move(argument), hidden);
    }
    Future<std::vector<WindowId>> allWindowIds() override { return readyFuture(_host.ids()); }
    Future<void> showWindow(WindowId id) override {
        // window() gives null both for an unknown id and for a window already destroyed, so either
        // ends in the failed future.
        if (QtWindow* w = _host.window(id)) {
            return w->show();
        }
        return failedFuture<void>(std::make_exception_ptr(std::runtime_error("no window " + id)));
    }
    Future<void> hideWindow(WindowId id) override {
        if (QtWindow* w = _host.window(id)) {
            return w->hide();
        }
        return failedFuture<void>(std::make_exception_ptr(std::runtime_error("no window " + id)));
    }
    std::unique_ptr<WindowChannelTransport> channel(const std::string& name) override {
        return std::make_unique<WindowChannelTransport>(_channels, name, _id);
    }

  private:
    QtEngineHost& _host;
    WindowChannelRegistry& _channels;
    WindowId _id;
    std::string _argument;
};

struct QtEngineHost::Engine {
    WindowId id;
    std::string launchArgument;
    // Shared with the media plug-in, which the composition keeps among its objects.
    std::shared_ptr<QtTextureRegistry> textures;
    std::unique_ptr<QtClipSurface> clipSurface;  // outlives the window and its views
    std::unique_ptr<QtWindow> window;
    std::unique_ptr<EngineWindows> windows;
    std::unique_ptr<Views> views;
    std::unique_ptr<EngineObjects> objects;
    std::unique_ptr<EngineFacilities> facilities;

    // Reverse declaration order would free facilities before objects, so the order is spelled out.
    // A member left out of this body would be destroyed after all those listed.
    ~Engine() {
        // The composition's objects refer to the facilities: they go first.
        objects.reset();
        facilities.reset();
        views.reset();
        windows.reset();
        window.reset();
        clipSurface.reset();
        textures.reset();
    }
};

QtEngineHost::QtEngineHost(ProcessFacilities facilities, EngineEntry entry, ViewsFactory views,
                           std::function<void(int)> exitProcess)
    : _facilities(std::move(facilities)),
      _entry(std::move(entry)),
      _views(std::move(views)),
      _exitProcess(std::move(exitProcess)) {}

QtEngineHost::~QtEngineHost() {
    // Ending the lifetime first turns the tokens false, so a window callback fired during endAll
    // cannot reach _destroyed and call _exitProcess.
    _lifetime.end();
    endAll();
}

void QtEngineHost::endAll() {
    // Last created first: the first window's engine owns the services the others talk
    // to over channels.
    while (!_engines.empty()) {
        auto last = std::prev(_engines.end());
        // The engine leaves the map before its teardown, so a destructor that asks the host for
        // ids() or window() does not meet a half-destroyed entry.
        auto engine = std::move(last->second);
        _engines.erase(last);
        engine.reset();
    }
}

QtEngineHost::Engine& QtEngineHost::_make(std::string launchArgument) {
    auto engine = std::make_unique<Engine>();
    engine->id = std::to_string(_nextId++);
    engine->launchArgument = std::move(launchArgument);
    Lifetime::Token alive = _lifetime.token();
    WindowId id = engine->id;
    engine->textures = std::make_shared<QtTextureRegistry>();
    engine->clipSurface = std::make_unique<QtClipSurface>(engine->textures);
    engine->window = std::make_unique<QtWindow>([this, alive, id] {
        if (alive) {
            _destroyed(id);
        }
    });
    engine->windows = std::make_unique<EngineWindows>(*this, _facilities.windowChannels, engine->id,
                                                      engine->launchArgument);
    engine->views = _views(*engine->window, *engine->clipSurface);
    engine->objects = std::make_unique<EngineObjects>();
    // The references bind to the objects behind the unique_ptrs, so they stay valid when engine
    // moves into the map below. The cast takes just the shared part of _facilities, which leaves
    // the window channels out.
    engine->facilities = std::make_unique<EngineFacilities>(
        EngineFacilities{static_cast<const SharedFacilities&>(_facilities), *engine->window,
                         *engine->windows, *engine->views, *engine->objects, *engine->clipSurface});
    Engine& ref = *engine;
    _engines.emplace(ref.id, std::move(engine));
    return ref;
}

void QtEngineHost::_start(Engine& engine) {
    // The entry runs in a later turn, like an engine starting on its own.
    Lifetime::Token alive = _lifetime.token();
    WindowId id = engine.id;
    Loop::current().post([this, alive, id] {
        if (!alive) {
            return;
        }
        // The window may have been destroyed between the post and this turn; its entry then never
        // runs.
        auto it = _engines.find(id);
        if (it == _engines.end()) {
            return;
        }
        Engine& e = *it->second;
        Future<void> running = _entry(*e.facilities);
        // Copied for the log line: the entry may fail much later, when the engine is already
        // erased.
        std::string argument = e.launchArgument;
        running.whenComplete([this, alive, id, argument](Future<void> done) {
            if (!done.hasError() || !alive) {
                return;
            }
            std::string text = errorText(done.error());
            // Only the first window's failure ends the process, with status 1. Another engine that
            // fails stays in _engines until its window is destroyed or endAll runs.
            if (id == _firstId) {
                logLine(kLog, "the first window failed to start: " + text);
                _exitProcess(1);
            } else {
                logLine(kLog, "window " + id + " (" + argument + ") failed to start: " + text);
            }
        });
    });
}

WindowId QtEngineHost::startFirst(std::string launchArgument) {
    Engine& engine = _make(std::move(launchArgument));
    // Must be set before the entry runs: it decides in _start whether a failure is fatal. Unlike
    // create, nothing here shows the window once it is ready.
    _firstId = engine.id;
    _start(engine);
    return engine.id;
}

Future<WindowId> QtEngineHost::create(std::string launchArgument, bool hiddenAtLaunch) {
    Engine& engine = _make(std::move(launchArgument));
    _start(engine);
    if (!hiddenAtLaunch) {
        QtWindow* window = engine.window.get();
        Lifetime::Token alive = _lifetime.token();
        WindowId id = engine.id;
        window->readyToShow().whenComplete([this, alive, id](Future<void> ready) {
            if (!alive || ready.hasError()) {
                return;
            }
            if (QtWindow* w = this->window(id); w != nullptr && !w->destroyed()) {
                unawaited(w->show(), "kibbo.windows", "showing a window failed: ");
            }
        });
    }
    // The id is handed out before the entry has run, so a caller can hold the id of a window whose
    // start fails later; that failure reaches the log, not this future.
    return readyFuture(engine.id);
}

std::vector<WindowId> QtEngineHost::ids() const {
    std::vector<WindowId> out;
    for (const auto& [id, engine] : _engines) {
        if (!engine->window->destroyed()) {
            out.push_back(id);
        }
    }
    return out;
}

QtWindow* QtEngineHost::window(const WindowId& id) const {
    auto it = _engines.find(id);
    // An engine can still be listed after its window was destroyed, so presence in the map alone
    // does not make the window usable.
    if (it == _engines.end() || it->second->window->destroyed()) {
        return nullptr;
    }
    return it->second->window.get();
}

std::shared_ptr<seethru::TextureRegistry> QtEngineHost::textureRegistry(const WindowId& id) const {
    auto it = _engines.find(id);
    // Unlike window(), this also answers for a destroyed window that is still listed. The caller
    // shares ownership, so the registry can outlive its engine.
    return it == _engines.end() ? nullptr : it->second->textures;
}

QtWindow* QtEngineHost::windowByTitle(const std::string& title) const {
    // The scan does not stop at a match: when two live windows share a title, the later one in map
    // order is returned.
    QtWindow* found = nullptr;
    for (const auto& [id, engine] : _engines) {
        if (engine->window->title() == title && !engine->window->destroyed()) {
            found = engine->window.get();
        }
    }
    return found;
}

std::string QtEngineHost::launchArgumentOf(const WindowId& id) const {
    auto it = _engines.find(id);
    // An unknown id and an engine launched with an empty argument give the same answer.
    return it == _engines.end() ? std::string() : it->second->launchArgument;
}

void QtEngineHost::_destroyed(const WindowId& id) {
    // The first engine stays in _engines on this path; its teardown is left to endAll.
    if (id == _firstId) {
        // The pet window's end is the application's end.
        _exitProcess(0);
        return;
    }
    auto it = _engines.find(id);
    if (it == _engines.end()) {
        return;
    }
    // Out of the list before it ends, objects first.
    auto engine = std::move(it->second);
    _engines.erase(it);
}

}  // namespace kibbo
