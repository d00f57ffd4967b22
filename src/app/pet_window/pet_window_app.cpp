/*
 * Joins the pet's stage, clips, walks and companion to its real window. Changes reach it through
 * the listeners set up in start(), which update the window's visibility, the clip view and the
 * mirroring; end() drops them. Dragging, the menu and resizing are coroutines that can outlive the
 * app or its end, so after an await they check a lifetime token before touching members. Drag and
 * menu also hold click-through for their duration and release it when they finish on a living app.
 */
#include "app/pet_window/pet_window_app.h"

#include "app/pet_window/pet_frames.h"
#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"

#include <exception>
#include <utility>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.pet_window";

// Call it only from inside a catch block: the text comes from the exception being handled.
void logFailure(const std::string& what) {
    logLine(kLog, what + errorText(std::current_exception()));
}

}  // namespace

PetWindowApp::PetWindowApp(Parts parts, Loop& loop)
    : _parts(std::move(parts)),
      _companion(_parts.companion),
      _loop(loop),
      _size(_parts.size),
      _clickThrough(ClickThrough::Parts{
                        .cursor = [this] { return _parts.cursor(); },
                        .setIgnoresMouse = [this](bool ignore) { _parts.setIgnoresMouse(ignore); },
                        .opaqueAt = [this](double u, double v) { return _opaqueAt(u, v); },
                        .mirrored = [this] { return _parts.mirrored(); },
                        .enabled = [this] { return _windowShown == true && !_hidden; },
                        .onEnter = [this] { _companion.petEnter(); },
                        .onExit = [this] { _companion.petExit(); },
                    },
                    loop) {}

PetWindowApp::~PetWindowApp() = default;

void PetWindowApp::start() {
    _subscriptions.push_back(_parts.stage.addListener([this] {
        syncVisibility();
        notifyListeners();  // the failure notice
    }));
    _subscriptions.push_back(_parts.clips.addListener([this] { _showCurrentClip(); }));
    _subscriptions.push_back(
        _parts.walks.addListener([this] { _parts.surface.setMirrored(_parts.mirrored()); }));
    _subscriptions.push_back(_companion.speech.addListener([this] { notifyListeners(); }));
    // Listeners hear only later changes, so the present clip and mirroring are applied once by
    // hand.
    _showCurrentClip();
    _parts.surface.setMirrored(_parts.mirrored());
    // Posted to the loop instead of run inside start(); the token turns it into a no-op if the app
    // has gone by then.
    _loop.post([this, alive = _lifetime.token()] {
        if (_alive(alive)) {
            syncVisibility();
        }
    });
    _clickThrough.start();
}

void PetWindowApp::end() {
    if (_ended) {
        return;
    }
    _ended = true;
    _clickThrough.stop();
    _subscriptions.clear();
}

void PetWindowApp::syncVisibility() {
    PetPtr pet = _parts.stage.currentPet();
    std::optional<std::string> id = pet ? std::optional(pet->id) : std::nullopt;
    // The last id is kept while there is no pet, so A, none, B counts as a switch and brings a
    // hidden pet back, whereas A, none, A leaves it hidden.
    const bool switched = _lastPetId && id && *_lastPetId != *id;
    if (id) {
        _lastPetId = id;
    }
    if (_hidden && switched) {
        // setHidden() clears the flag and calls this method again; the last id is already updated,
        // so that second run just shows the window.
        setHidden(false);  // comes back here
        return;
    }
    const bool wanted = id.has_value() && !_hidden;
    if (_windowShown == wanted) {
        return;
    }
    // Records what was last asked for, not the outcome, so repeated stage changes do not send the
    // same request again.
    _windowShown = wanted;
    if (wanted) {
        unawaited(_parts.window.show(), kLog, "showing the pet window failed: ");
    } else {
        unawaited(_parts.window.hide(), kLog, "hiding the pet window failed: ");
    }
}

void PetWindowApp::setHidden(bool hidden) {
    if (hidden == _hidden) {
        return;
    }
    // The flag has to change first, because syncVisibility() derives the wanted state from it.
    // Unhiding without a current pet still leaves the window hidden.
    _hidden = hidden;
    _companion.setHidden(hidden);
    syncVisibility();
    if (_parts.hiddenChanged) {
        _parts.hiddenChanged();
    }
}

Future<void> PetWindowApp::startDrag() {
    Lifetime::Token alive = _lifetime.token();
    _companion.dragStarted();
    _clickThrough.hold();
    try {
        co_await _parts.window.startDragging();
    } catch (...) {
        logFailure("drag failed: ");
    }
    if (!alive) {
        co_return;
    }
    // Reached after a failed drag too, so the hold and the companion's drag state are undone
    // either way.
    _clickThrough.release();
    _companion.dragEnded();
}

Future<void> PetWindowApp::openMenu(Point tap) {
    Lifetime::Token alive = _lifetime.token();
    _clickThrough.hold();
    std::optional<Rect> previous = co_await _growForMenu(alive);
    // A dead token means the members are gone, so nothing is released; an ended but living app
    // still has to release its hold.
    if (!alive) {
        co_return;
    }
    if (_ended) {
        _clickThrough.release();
        co_return;
    }
    Point position = tap;
    // The tap is relative to the pet square, but the level wants window coordinates. A 200 pet at
    // (500, 500) grows to a 360 window at (420, 420), giving offset (80, 80), so a tap at (10, 20)
    // opens the menu at (90, 100).
    if (_petOffset) {
        position.x += _petOffset->x;
        position.y += _petOffset->y;
    }
    std::optional<PetMenuPick> pick;
    try {
        PetMenuLevel level = _menuLevel;
        // Without a view to show it, the menu behaves as if it had been dismissed.
        if (!level) {
            level = [](Point, std::vector<PetMenuItem>) {
                return readyFuture(std::optional<std::string>());
            };
        }
        // Built before the await: GCC 12 mishandles temporaries inside co_await operands.
        std::function<bool()> stillAlive = [this, alive] { return _alive(alive); };
        Future<std::optional<PetMenuPick>> shown =
            showPetMenu(std::move(level), position, _menuContent(), std::move(stillAlive));
        pick = co_await shown;
    } catch (...) {
        logFailure("the pet menu failed: ");
    }
    if (!alive) {
        co_return;
    }
    // The window shrinks back before the pick runs: a resize starts from the pet's frame.
    if (previous && !_ended) {
        _place(*previous, std::nullopt);
    }
    _clickThrough.release();
    if (pick && !_ended) {
        co_await _act(std::move(*pick));
    }
}

// Awaiting the pick's work makes the Future of openMenu() complete only once that work is done.
Future<void> PetWindowApp::_act(PetMenuPick pick) {
    if (std::holds_alternative<PetMenuQuit>(pick)) {
        co_await loggingFailure(_parts.quit(), kLog, "quit failed: ");
    } else if (std::holds_alternative<PetMenuOpenLibrary>(pick)) {
        co_await loggingFailure(_parts.openLibrary(), kLog, "opening the library failed: ");
    } else if (std::holds_alternative<PetMenuHide>(pick)) {
        setHidden(true);
    } else if (auto* size = std::get_if<PetMenuSize>(&pick)) {
        co_await resize(size->size);
    } else if (auto* voice = std::get_if<PetMenuVoice>(&pick)) {
        _companion.chooseVoice(voice->voice);
    } else if (auto* action = std::get_if<PetMenuAction>(&pick)) {
        co_await loggingFailure(_companion.userAction(action->key), kLog, "the action failed: ");
    }
}

PetMenuContent PetWindowApp::_menuContent() const {
    PetMenuContent content;
    if (PetPtr pet = _parts.stage.currentPet()) {
        content.actions = pet->actions;
    }
    content.currentAction = _parts.stage.action();
    content.size = _size;
    content.currentVoice = _companion.currentVoice();
    content.voices = _companion.voices();
    return content;
}

// Yields the frame to restore after the menu, or none when the window was not grown: the pet is
// large enough, the app has ended or a step failed. The menu opens in each case but the ended one.
Future<std::optional<Rect>> PetWindowApp::_growForMenu(Lifetime::Token alive) {
    if (pixelsOf(_size) >= kMenuRoom) {
        co_return std::nullopt;
    }
    try {
        // A walk would go on moving the window and make the frame read next out of date.
        _parts.walks.stop();
        Rect frame = co_await _parts.mover.bounds();
        std::optional<Rect> area = co_await _parts.workAreaOf(frame);
        Rect room = menuRoomFor(frame, area);
        if (!_alive(alive)) {
            co_return std::nullopt;
        }
        // The offset is the old corner seen from the new one, which keeps the pet at the same spot
        // on the desktop even when the work area pushed the square aside.
        _place(room, Point{frame.x - room.x, frame.y - room.y});
        co_return frame;
    } catch (...) {
        if (_alive(alive)) {
            logFailure("making room for the menu failed: ");
        }
    }
    co_return std::nullopt;
}

void PetWindowApp::_place(Rect frame, std::optional<Point> offset) {
    _petOffset = offset;
    // The view hears of the new offset before the window's bounds are set.
    notifyListeners();
    _parts.mover.setBounds(frame);
}

Future<void> PetWindowApp::resize(PetSize size) {
    if (size == _size) {
        co_return;
    }
    Lifetime::Token alive = _lifetime.token();
    try {
        _parts.walks.stop();
        Rect frame = co_await _parts.mover.bounds();
        if (!_alive(alive)) {
            co_return;
        }
        // Set only after the frame was read, so a failed read keeps the old size. Saving comes
        // last: if it throws, the failure is logged and the new size stays on screen.
        _size = size;
        _place(resizedPet(frame, size), std::nullopt);
        _parts.sizeStore.save(size);
    } catch (...) {
        if (_alive(alive)) {
            logFailure("resizing the pet failed: ");
        }
    }
}

void PetWindowApp::_showCurrentClip() {
    // The new view takes the surface before the old one goes, so no frame shows nothing.
    auto next = std::make_unique<SeethruView>(_parts.surface, _parts.clips.current());
    // This assignment destroys the old view.
    _clipView = std::move(next);
}

Future<bool> PetWindowApp::_opaqueAt(double u, double v) {
    // Before the first clip is shown every point counts as transparent.
    if (!_clipView) {
        return readyFuture(false);
    }
    return _clipView->opaqueAt(u, v);
}

}  // namespace kibbo
