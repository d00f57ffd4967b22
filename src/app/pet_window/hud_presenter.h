#pragma once

#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/async/timer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kibbo {

// Decides when the HUD panel is shown: 300 ms after the pointer came to rest on the
// pet; kept while the pointer is on the pet or on the shown panel; hidden 600 ms after
// it left both (the real pointer is asked again every 600 ms, so a missed leave does
// not keep it); hidden at once when the user closes it or the pet gets busy. After a
// close it comes back only once the pointer has left the pet and returned (or left the
// panel while not on the pet).
//
// Every input reconsiders: the generation goes up and the one pending timer (show or
// hide) is cancelled, so an older timer or pointer answer never acts. The presenter's
// state does not depend on what its callbacks do. Loop thread only.
class HudPresenter {
  public:
    struct Callbacks {
        // Shows the panel (the presenter is `shown` already when it runs).
        std::function<void()> onShow;
        // Hides the panel (the presenter is no longer `shown` when it runs).
        std::function<void()> onHide;
        // True when the pointer lies over the pet window or the shown panel. A failed
        // Future counts as false.
        std::function<Future<bool>()> pointerOverPetOrPanel;
    };

    static constexpr std::chrono::milliseconds kShowDelay{300};
    static constexpr std::chrono::milliseconds kHideDelay{600};

    explicit HudPresenter(Callbacks callbacks, Duration showDelay = kShowDelay,
                          Duration hideDelay = kHideDelay, Loop& loop = Loop::current());
    ~HudPresenter();
    HudPresenter(const HudPresenter&) = delete;
    HudPresenter& operator=(const HudPresenter&) = delete;

    // The pointer entered or left the pet.
    void petEnter();
    void petExit();
    // The pointer entered or left the panel (reported by the HUD window).
    void hudEnter();
    void hudExit();
    // The user pressed the panel's close button.
    void close();
    // The pet is dragged, walking, hidden and the like; only a change reconsiders.
    void setBusy(bool busy);
    // At shutdown: nothing acts any more, the pending timer is cancelled and `shown`
    // clears without calling onHide.
    void dispose();

    bool shown() const { return _shown; }
    bool petHovered() const { return _petHovered; }
    bool hudHovered() const { return _hudHovered; }
    bool dismissed() const { return _dismissed; }
    bool busy() const { return _busy; }
    bool disposed() const { return _disposed; }

  private:
    void _reconsider();
    void _armHide();
    void _hideCheck(std::uint64_t generation);
    void _pointerAnswered(std::uint64_t generation, bool over);
    void _hideNow();

    Callbacks _callbacks;
    Duration _showDelay;
    Duration _hideDelay;
    Loop& _loop;

    bool _petHovered = false;
    bool _hudHovered = false;
    bool _dismissed = false;
    bool _dismissedOverPet = false;
    bool _busy = false;
    bool _shown = false;
    bool _disposed = false;
    Timer _timer;  // the one pending show or hide timer
    std::uint64_t _generation = 0;
    // Lets a pointer answer that arrives after the presenter went away do nothing.
    std::shared_ptr<HudPresenter*> _self = std::make_shared<HudPresenter*>(this);
};

}  // namespace kibbo
