#pragma once

// The pet window's view logic, Qt-free: what the window shows (the clip, mirrored while
// the walk says so, at petOffset() while the window is grown; the speech bubble; the
// failure notice), when it is on screen, the right-click menu and its picks, the pet's
// size, dragging and the click-through poller. The Qt view draws what this says and
// forwards the pointer (startDrag, openMenu); it shows the menu's levels through the
// PetMenuLevel it hands over.
//
// Lives as long as the pet window's engine; loop thread only. After end() every
// continuation that resumes finds it ended and touches nothing but its own holds.

#include "app/pet_window/alpha_clip_player.h"
#include "app/pet_window/click_through.h"
#include "app/pet_window/companion.h"
#include "app/pet_window/pet_menu.h"
#include "app/pet_window/pet_screen.h"
#include "app/pet_window/pet_stage.h"
#include "app/pet_window/seethru_view.h"
#include "app/pet_window/walk_control.h"
#include "app/pet_window/window_mover.h"
#include "core/async/future.h"
#include "core/lifetime.h"
#include "core/observable.h"
#include "core/subscription.h"
#include "domain/pet_size.h"
#include "facilities/clip_surface.h"
#include "facilities/geometry.h"
#include "facilities/window.h"
#include "services/native_window.h"
#include "services/pet_size_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

class PetWindowApp final : public PetScreen {
  public:
    // What the view needs of the companion.
    struct CompanionSide {
        Speech& speech;
        std::function<void(bool hidden)> setHidden;
        std::function<Future<void>(std::string key)> userAction;
        std::function<void(std::optional<std::string> voice)> chooseVoice;
        std::function<std::optional<std::string>()> currentVoice;
        std::function<std::vector<PetVoice>()> voices;
        std::function<void()> petEnter;
        std::function<void()> petExit;
        std::function<void()> dragStarted;
        std::function<void()> dragEnded;
    };

    struct Parts {
        PetStage& stage;  // the controller
        std::function<std::optional<std::string>()> failureText;
        AlphaClipPlayer& clips;
        ClipSurface& surface;
        WindowFacility& window;  // shows, hides and drags the window
        WindowMover& mover;
        WalkControl& walks;
        std::function<bool()> mirrored;  // WalkDriver::mirrored
        // The work area of the display that holds a frame, or none (displayWorkArea).
        std::function<Future<std::optional<Rect>>(Rect frame)> workAreaOf;
        // The native window host's pointer query and ignore switch for this window.
        std::function<Future<std::optional<CursorInWindow>>()> cursor;
        std::function<void(bool ignore)> setIgnoresMouse;
        PetSizeStore& sizeStore;
        PetSize size;  // the remembered size
        std::function<Future<void>()> openLibrary;
        std::function<Future<void>()> quit;
        // After the hidden flag changed: the tray's menu names the other choice now.
        std::function<void()> hiddenChanged;
        CompanionSide companion;
    };

    explicit PetWindowApp(Parts parts, Loop& loop = Loop::current());
    ~PetWindowApp();
    PetWindowApp(const PetWindowApp&) = delete;
    PetWindowApp& operator=(const PetWindowApp&) = delete;

    // Listens to the controller, the clip player, the walks and the speech, puts the
    // current clip on screen, syncs the visibility once the loop turns and starts the
    // click-through poller.
    void start();
    // Stops the poller and every listener. Waits under way then do nothing more.
    void end();
    // Stops the poller only, when the app quits: the window is on its way out, and the
    // clip still goes from it through the listeners.
    void stopPolling() { _clickThrough.stop(); }

    // Shows or hides the window when that changes; un-hides on a switch to another pet.
    void syncVisibility();
    // The user hid (true) or showed the pet: the menu, the tray or the hot key.
    void setHidden(bool hidden);

    // The view's inputs (PetScreen). Without a menu level the menu yields nothing.
    Future<void> startDrag() override;
    Future<void> openMenu(Point tap) override;
    void setMenuLevel(PetMenuLevel level) override { _menuLevel = std::move(level); }

    // Changes the pet's size, keeping the bottom edge and centre; saved at once.
    Future<void> resize(PetSize size);

    // What the view draws; listeners hear each change.
    PetSize size() const { return _size; }
    double petSide() const override { return pixelsOf(_size); }
    std::optional<Point> petOffset() const override { return _petOffset; }
    std::optional<std::string> speech() const override { return _companion.speech.text(); }
    std::optional<std::string> failureText() const override { return _parts.failureText(); }

    bool hidden() const { return _hidden; }
    const std::optional<bool>& windowShown() const { return _windowShown; }
    ClickThrough& clickThrough() { return _clickThrough; }

  private:
    bool _alive(const Lifetime::Token& token) const { return token.alive() && !_ended; }
    void _showCurrentClip();
    Future<bool> _opaqueAt(double u, double v);
    // The window's frame before it grew, or none when it did not.
    Future<std::optional<Rect>> _growForMenu(Lifetime::Token alive);
    void _place(Rect frame, std::optional<Point> offset);
    Future<void> _act(PetMenuPick pick);
    PetMenuContent _menuContent() const;

    Parts _parts;
    CompanionSide& _companion;
    Loop& _loop;
    PetSize _size;
    std::optional<bool> _windowShown;
    bool _hidden = false;
    std::optional<std::string> _lastPetId;
    std::optional<Point> _petOffset;
    bool _ended = false;
    std::unique_ptr<SeethruView> _clipView;
    PetMenuLevel _menuLevel;
    ClickThrough _clickThrough;
    std::vector<Subscription> _subscriptions;
    Lifetime _lifetime;
};

}  // namespace kibbo
