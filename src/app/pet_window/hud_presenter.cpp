/*
 * Turns hover, close and busy reports into delayed show and hide callbacks. Those inputs update
 * flags and lead to _reconsider(), which voids earlier work, decides whether the panel is wanted
 * and starts at most one timer. A due show timer acts directly, while a due hide timer first asks
 * where the real pointer is and hides the panel only when it is over neither pet nor panel.
 */
#include "app/pet_window/hud_presenter.h"

#include <utility>

namespace kibbo {

HudPresenter::HudPresenter(Callbacks callbacks, Duration showDelay, Duration hideDelay, Loop& loop)
    : _callbacks(std::move(callbacks)), _showDelay(showDelay), _hideDelay(hideDelay), _loop(loop) {}

HudPresenter::~HudPresenter() = default;

void HudPresenter::petEnter() {
    _petHovered = true;
    // A close made over the pet outlasts a repeated enter; one made elsewhere is forgotten here,
    // so this visit can show the panel again.
    if (!_dismissedOverPet) {
        _dismissed = false;
    }
    _reconsider();
}

void HudPresenter::petExit() {
    _petHovered = false;
    _dismissed = false;
    _dismissedOverPet = false;
    _reconsider();
}

void HudPresenter::hudEnter() {
    _hudHovered = true;
    _reconsider();
}

void HudPresenter::hudExit() {
    _hudHovered = false;
    if (!_petHovered) {
        _dismissed = false;
        _dismissedOverPet = false;
    }
    _reconsider();
}

void HudPresenter::close() {
    _dismissed = true;
    _dismissedOverPet = _petHovered;
    _reconsider();
}

void HudPresenter::setBusy(bool busy) {
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    _reconsider();
}

void HudPresenter::dispose() {
    _disposed = true;
    _timer.cancel();
    _shown = false;
}

void HudPresenter::_reconsider() {
    if (_disposed) {
        return;
    }
    // Goes up even with no timer pending, because cancelling a timer cannot recall a pointer
    // question already asked. A second petEnter() 200 ms into the 300 ms show delay restarts it,
    // so the panel shows at 500 ms.
    ++_generation;
    _timer.cancel();

    bool wanted = false;
    if (_busy || _dismissed) {
        wanted = false;
    } else if (_petHovered) {
        wanted = true;
    } else if (_shown) {
        // Hovering the panel keeps it up but cannot open it.
        wanted = _hudHovered;
    }

    if (wanted && !_shown) {
        _timer = Timer::oneShot(
            _showDelay,
            [this] {
                _timer = Timer();
                _shown = true;
                if (_callbacks.onShow) {
                    _callbacks.onShow();
                }
            },
            _loop);
    } else if (!wanted && _shown) {
        if (_busy || _dismissed) {
            _hideNow();
        } else {
            _armHide();
        }
    }
}

void HudPresenter::_armHide() {
    const std::uint64_t generation = _generation;
    _timer = Timer::oneShot(
        _hideDelay, [this, generation] { _hideCheck(generation); }, _loop);
}

void HudPresenter::_hideCheck(std::uint64_t generation) {
    _timer = Timer();
    Future<bool> over;
    try {
        over = _callbacks.pointerOverPetOrPanel ? _callbacks.pointerOverPetOrPanel()
                                                : readyFuture(false);
    } catch (...) {
        over = readyFuture(false);
    }
    std::weak_ptr<HudPresenter*> self = _self;
    over.whenComplete([self, generation](Future<bool> answer) {
        auto presenter = self.lock();
        if (!presenter) {
            return;
        }
        (*presenter)->_pointerAnswered(generation, !answer.hasError() && answer.value());
    });
}

void HudPresenter::_pointerAnswered(std::uint64_t generation, bool over) {
    if (_disposed || generation != _generation) {
        return;
    }
    if (over) {
        _armHide();
    } else {
        _hideNow();
    }
}

void HudPresenter::_hideNow() {
    // Flags change before the callback runs. _hudHovered goes too: a hidden panel may not report
    // the pointer leaving, and a stale true would hold the next showing open.
    _shown = false;
    _hudHovered = false;
    if (_callbacks.onHide) {
        _callbacks.onHide();
    }
}

}  // namespace kibbo
