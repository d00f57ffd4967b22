/*
 * Derives one visible state from whether there is a current pet and the user's hidden flag, sends
 * the window a show or hide only when that state flips, and keeps one view of the current clip on
 * the surface.
 */
#include "app/pet_window/pet_window_presenter.h"

#include "core/async/unawaited.h"

#include <utility>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.pet_window";

}  // namespace

PetWindowPresenter::PetWindowPresenter(WindowFacility& window, ClipSurface& surface, Hooks hooks)
    : _window(window), _surface(surface), _hooks(std::move(hooks)) {}

void PetWindowPresenter::syncVisibility() {
    const bool visible = _hooks.hasCurrentPet() && !_hidden;
    if (visible == _visible) {
        return;
    }
    // Recorded without waiting for the window, so a second call with the same answer sends
    // nothing.
    _visible = visible;
    if (visible) {
        unawaited(_window.show(), kLog, "showing the pet window failed: ");
    } else {
        unawaited(_window.hide(), kLog, "hiding the pet window failed: ");
    }
}

void PetWindowPresenter::showCurrentClip() {
    // The new view takes the surface before the old one goes, so no frame shows nothing.
    auto next = std::make_unique<SeethruView>(_surface, _hooks.currentClip());
    _clipView = std::move(next);
}

void PetWindowPresenter::setHidden(bool hidden) {
    _hidden = hidden;
    syncVisibility();
    if (_hooks.hiddenChanged) {
        _hooks.hiddenChanged();
    }
}

}  // namespace kibbo
