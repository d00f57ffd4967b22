/*
 * Answers for the platform from memory: most calls finish at once, while a promise held by the
 * test keeps some open and a knob makes others fail. Entries in the journal read as owner, dot,
 * action, so one list shows the order across several fakes. `FakeEngine` builds the set and hands
 * it to a composition as `EngineFacilities`. A test then raises events through emit, request or
 * drawFrame, and reads the journal and the public fields to see what came of them.
 */
#pragma once

// In-memory facilities for the compositions: each records what it was asked, in one
// shared journal where order matters, and has knobs for the faults.

#include "app/fake_photos.h"
#include "core/async/future.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "services/fake_download_transport.h"
#include "services/fake_http_transport.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kibbo::test {

using Journal = std::vector<std::string>;

// The error travels in the future, so it reaches the code that awaits the call and is not thrown
// by the call itself.
template <class T>
Future<T> failWith(const std::string& text) {
    return failedFuture<T>(std::make_exception_ptr(std::runtime_error(text)));
}

// Keeps a reference to the journal, which must outlive it. The name leads each entry, so several
// windows can share one journal and still be told apart.
class FakeWindow : public WindowFacility {
  public:
    FakeWindow(Journal& journal, std::string name) : _journal(journal), _name(std::move(name)) {}

    // Empty until waitUntilReadyToShow is called.
    std::optional<WindowOptions> options;
    bool visible = false;
    bool destroyed = false;
    bool preventClose = false;
    Rect bounds{0, 0, 0, 0};
    // Knob: destroy() waits for this when set.
    std::optional<Promise<void>> destroyGate;

    void emit(WindowEvent event) {
        // Goes over a copy, because a listener may add or end a subscription while it runs, which
        // would disturb a loop over the map itself. A listener removed halfway still gets this
        // event.
        auto listeners = _listeners;
        for (auto& [id, l] : listeners) {
            l(event);
        }
    }

    Future<void> initialise() override { return note("initialise"); }
    Future<void> waitUntilReadyToShow(WindowOptions o,
                                      std::function<Future<void>()> ready) override {
        // Noted before `ready` is run, so the entries made by `ready` follow this one in the
        // journal.
        options = o;
        note("waitUntilReadyToShow");
        return readyAfter(std::move(ready));
    }
    Future<void> setFrameless() override { return note("setFrameless"); }
    Future<void> setAlwaysOnTop(bool on) override {
        return note(std::string("setAlwaysOnTop ") + (on ? "true" : "false"));
    }
    Future<void> setHasShadow(bool on) override {
        return note(std::string("setHasShadow ") + (on ? "true" : "false"));
    }
    Future<void> setResizable(bool on) override {
        return note(std::string("setResizable ") + (on ? "true" : "false"));
    }
    Future<void> setPreventClose(bool on) override {
        preventClose = on;
        return note(std::string("setPreventClose ") + (on ? "true" : "false"));
    }
    Future<void> show() override {
        visible = true;
        return note("show");
    }
    Future<void> hide() override {
        visible = false;
        return note("hide");
    }
    Future<void> focus() override { return note("focus"); }
    Future<bool> isVisible() override { return readyFuture(visible); }
    Future<Rect> frame() override { return readyFuture(bounds); }
    Future<void> startDragging() override { return note("startDragging"); }
    Future<void> destroy() override {
        // The flag and the journal entry are set at once, even when the gate keeps the returned
        // future open, so a test can see that destruction was asked for but has not finished.
        destroyed = true;
        note("destroy");
        if (destroyGate) {
            return destroyGate->future();
        }
        return readyFuture();
    }
    Subscription listen(std::function<void(WindowEvent)> listener) override {
        int id = _nextId++;
        _listeners[id] = std::move(listener);
        // Ids are not reused, so ending an old subscription cannot remove a newer listener. The
        // erase goes through `this`, so the window has to outlive its subscriptions.
        return Subscription([this, id] { _listeners.erase(id); });
    }
    std::size_t listenerCount() const { return _listeners.size(); }

  private:
    // `ready` is taken by value so that it lives in the coroutine's frame for as long as the call
    // it started is pending; a reference could dangle there.
    static Future<void> readyAfter(std::function<Future<void>()> ready) { co_await ready(); }
    // With the name "window", "show" becomes "window.show". The entry is written before the
    // function returns, so callers that drop the future lose nothing.
    Future<void> note(const std::string& what) {
        _journal.push_back(_name + "." + what);
        return readyFuture();
    }
    Journal& _journal;
    std::string _name;
    int _nextId = 1;
    std::map<int, std::function<void(WindowEvent)>> _listeners;
};

// Plays window "0" of the application. Created windows are only ids and records; no second engine
// runs behind them.
class FakeMultiWindow : public MultiWindow {
  public:
    FakeMultiWindow(Journal& journal, WindowChannelRegistry& channels, std::string argument)
        : _journal(journal), _channels(channels), _argument(std::move(argument)) {}

    struct Created {
        std::string launchArgument;
        bool hidden;
        WindowId id;
    };
    std::vector<Created> created;
    // Hiding a window does not take its id out of this list.
    std::vector<WindowId> live{"0"};
    // Knobs.
    std::map<std::string, std::string> createFailure;  // launch argument -> error text
    std::optional<Promise<WindowId>> createGate;       // holds createWindow open

    WindowId currentWindowId() const override { return "0"; }
    std::string launchArgument() const override { return _argument; }
    Future<WindowId> createWindow(std::string argument, bool hidden) override {
        // Written before the failure is looked up, so a failed attempt appears in the journal but
        // uses no id and adds no record. For example, the argument "hud" with hidden set gives
        // "windows.create hud hidden", and the first success gets id "1".
        _journal.push_back("windows.create " + argument + (hidden ? " hidden" : " shown"));
        if (auto it = createFailure.find(argument); it != createFailure.end()) {
            return failWith<WindowId>(it->second);
        }
        WindowId id = std::to_string(_nextId++);
        created.push_back({argument, hidden, id});
        live.push_back(id);
        // By now the window is already in `created` and `live`; the gate delays only the answer to
        // the caller.
        if (createGate) {
            return finishAfter(createGate->future(), id);
        }
        return readyFuture(id);
    }
    Future<std::vector<WindowId>> allWindowIds() override { return readyFuture(live); }
    Future<void> showWindow(WindowId id) override {
        _journal.push_back("windows.show " + id);
        return readyFuture();
    }
    Future<void> hideWindow(WindowId id) override {
        _journal.push_back("windows.hide " + id);
        return readyFuture();
    }
    std::unique_ptr<WindowChannelTransport> channel(const std::string& name) override {
        // Joins the shared registry as "0", so a test can put the other end of the channel on the
        // same registry under another id.
        return std::make_unique<WindowChannelTransport>(_channels, name, currentWindowId());
    }

  private:
    static Future<WindowId> finishAfter(Future<WindowId> gate, WindowId id) {
        // Only the moment matters: the value the gate is completed with is dropped and the id
        // given out above is returned.
        co_await gate;
        co_return id;
    }
    Journal& _journal;
    WindowChannelRegistry& _channels;
    std::string _argument;
    int _nextId = 1;
};

class FakeTray : public Tray {
  public:
    explicit FakeTray(Journal& journal) : _journal(journal) {}
    std::string icon;
    std::string toolTip;
    std::vector<TrayMenuItem> menu;
    bool failIcon = false;

    void emit(const TrayEvent& e) {
        // A copy, for the same reason as in `FakeWindow::emit`.
        auto listeners = _listeners;
        for (auto& [id, l] : listeners) {
            l(e);
        }
    }
    Future<void> setIcon(std::string path) override {
        _journal.push_back("tray.setIcon");
        // The attempt is already in the journal, and `icon` keeps its former value when the knob
        // is set.
        if (failIcon) {
            return failWith<void>("cannot read " + path);
        }
        icon = path;
        return readyFuture();
    }
    Future<void> setToolTip(std::string text) override {
        _journal.push_back("tray.setToolTip");
        toolTip = text;
        return readyFuture();
    }
    Future<void> setContextMenu(std::vector<TrayMenuItem> items) override {
        _journal.push_back("tray.setContextMenu");
        menu = std::move(items);
        return readyFuture();
    }
    Future<void> popUpContextMenu() override {
        _journal.push_back("tray.popUp");
        return readyFuture();
    }
    Future<void> destroy() override {
        // Only noted: icon, menu and listeners stay as they were, so a test can still inspect
        // them.
        _journal.push_back("tray.destroy");
        return readyFuture();
    }
    Subscription listen(std::function<void(const TrayEvent&)> l) override {
        int id = _nextId++;
        _listeners[id] = std::move(l);
        return Subscription([this, id] { _listeners.erase(id); });
    }

  private:
    Journal& _journal;
    int _nextId = 1;
    std::map<int, std::function<void(const TrayEvent&)>> _listeners;
};

// Holds a single hot key: a second registration replaces the first. A test presses it by calling
// `pressed`.
class FakeHotKeys : public HotKeys {
  public:
    explicit FakeHotKeys(Journal& journal) : _journal(journal) {}
    std::optional<HotKey> registered;
    std::function<void()> pressed;
    std::optional<std::string> refuse;  // knob: registration fails with this text

    Future<void> registerHotKey(HotKey key, std::function<void()> onPress) override {
        _journal.push_back("hotKeys.register");
        // A refusal leaves `registered` and `pressed` untouched.
        if (refuse) {
            return failWith<void>(*refuse);
        }
        registered = std::move(key);
        pressed = std::move(onPress);
        return readyFuture();
    }
    Future<void> unregisterAll() override {
        _journal.push_back("hotKeys.unregisterAll");
        registered.reset();
        // Calling `pressed` after this throws std::bad_function_call, so a test has to check it
        // first.
        pressed = nullptr;
        return readyFuture();
    }

  private:
    Journal& _journal;
};

class FakeLoginItem : public LoginItem {
  public:
    void setUp(std::string, std::string, std::vector<std::string>) override {}
    Future<void> enable() override {
        enabled = true;
        return readyFuture();
    }
    Future<void> disable() override {
        enabled = false;
        return readyFuture();
    }
    // Reads as off while unset, whereas `enabled` itself lets a test tell "never touched" from
    // "turned off".
    Future<bool> isEnabled() override { return readyFuture(enabled.value_or(false)); }
    std::optional<bool> enabled;  // unset until enabled or disabled
};

class FakeProcesses : public ProcessStarter {
  public:
    Future<std::shared_ptr<Process>> start(std::string, std::vector<std::string>) override {
        return failWith<std::shared_ptr<Process>>("no processes in tests");
    }
};

class FakeDisplays : public Displays {
  public:
    Future<std::vector<Display>> allDisplays() override { return readyFuture(displays); }
    // The first entry counts as primary. With an empty list, at() throws from the call itself, not
    // through the future.
    Future<Display> primaryDisplay() override { return readyFuture(displays.at(0)); }
    Future<Point> cursorPosition() override { return readyFuture(cursor); }
    // One display whose second rectangle is 40 shorter than the first, so code that mixes up the
    // two gets a different height.
    std::vector<Display> displays{{"1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}};
    Point cursor{100, 100};
};

// Mounting stores a pointer to the caller's object, null until then. Nothing is owned, so the
// pointer is good only while the composition keeps that object.
class FakeViews : public Views {
  public:
    explicit FakeViews(Journal& journal) : _journal(journal) {}
    void mountPetWindow(PetScreen& screen) override {
        petScreen = &screen;
        _journal.push_back("views.mountPetWindow");
    }
    PetScreen* petScreen = nullptr;
    void mountHudWindow(HudScreen& screen) override {
        hudScreen = &screen;
        _journal.push_back("views.mountHudWindow");
    }
    HudScreen* hudScreen = nullptr;
    void mountLibraryWindow(MainWindowModel& model) override {
        libraryModel = &model;
        _journal.push_back("views.mountLibraryWindow");
    }
    MainWindowModel* libraryModel = nullptr;

  private:
    Journal& _journal;
};

// Has room for one listener: a later listen replaces the earlier one, and ending either
// subscription empties the slot.
class FakeQuitRequests : public QuitRequests {
  public:
    Subscription listen(std::function<void()> l) override {
        listener = std::move(l);
        return Subscription([this] { listener = nullptr; });
    }
    void request() {
        if (listener) {
            listener();
        }
    }
    std::function<void()> listener;
};

// Records what the composition asks the pet window's clip surface to show; a test says
// when a frame was drawn.
class FakeClipSurface : public ClipSurface {
  public:
    explicit FakeClipSurface(Journal& journal) : _journal(journal) {}

    // Empty before the first call and also after a call that clears the surface; only the
    // journal's "clipSurface.show none" tells the two apart.
    std::optional<std::int64_t> shown;  // the texture on show
    bool mirrored = false;

    void showTexture(std::optional<std::int64_t> textureId) override {
        shown = textureId;
        _journal.push_back("clipSurface.show " +
                           (textureId ? std::to_string(*textureId) : std::string("none")));
    }
    void setMirrored(bool on) override {
        mirrored = on;
        _journal.push_back(std::string("clipSurface.mirrored ") + (on ? "true" : "false"));
    }
    Future<void> nextFrameDrawn() override {
        // Each call gets its own promise, so several waiters can be pending for the same frame.
        _waiting.emplace_back();
        return _waiting.back().future();
    }
    // Completes every nextFrameDrawn asked so far, as a finished paint would.
    void drawFrame() {
        // The list is emptied before anything completes. A waiter that asks for another frame in
        // answer then lands in the new list and waits for the next drawFrame, and the loop never
        // runs over a vector that is growing.
        auto waiting = std::exchange(_waiting, {});
        for (const Promise<void>& p : waiting) {
            p.complete();
        }
    }
    std::size_t waitingForFrame() const { return _waiting.size(); }

  private:
    Journal& _journal;
    std::vector<Promise<void>> _waiting;
};

// One engine's facilities, all fake, with the launch argument given.
struct FakeEngine {
    explicit FakeEngine(std::string launchArgument = "")
        : window(journal, "window"),
          windows(journal, windowChannels, std::move(launchArgument)),
          views(journal),
          tray(journal),
          hotKeys(journal),
          clipSurface(journal) {
        // No service here: every request is refused at once.
        http.answer = [](const HttpRequest&) -> std::optional<HttpReply> {
            throw std::runtime_error("connection refused");
        };
    }

    // The result refers to this engine's fakes, so the engine has to outlive whatever is built
    // from it.
    EngineFacilities facilities() {
        return EngineFacilities{
            {methodChannels, displays, tray, hotKeys, loginItem, processes, quitRequests,
             "/opt/kibbo/bin/kibbo", http, downloads, uploads, photoPicker, photoPreparer},
            window,
            windows,
            views,
            objects,
            clipSurface};
    }
    // Journal entries that start with `prefix`.
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : journal) {
            // Searching backwards from position 0 can match only at the start, so "tray." finds
            // "tray.setIcon" but no entry that has it further in.
            if (e.rfind(prefix, 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }

    // The journal and the window channels come before the fakes that take references to them,
    // because members are built in the order of declaration.
    Journal journal;
    WindowChannelRegistry windowChannels;
    MethodChannelRegistry methodChannels;
    FakeWindow window;
    FakeMultiWindow windows;
    FakeViews views;
    FakeDisplays displays;
    FakeTray tray;
    FakeHotKeys hotKeys;
    FakeLoginItem loginItem;
    FakeProcesses processes;
    FakeQuitRequests quitRequests;
    FakeHttpTransport http;
    FakeDownloadTransport downloads;
    FakeHttpTransport uploads;
    FakePhotoPicker photoPicker;
    FakePhotoPreparer photoPreparer;
    FakeClipSurface clipSurface;
    // Last, so the compositions it keeps go before the facilities they refer to.
    EngineObjects objects;
};

}  // namespace kibbo::test
