/*
 * Runs the pet's clips and the changes of its saved state. Both paths that show a clip, _show for
 * actions of the current pet and _adopt for a switch to another, go through _prepareAndPlay, which
 * puts preparation and start under one time limit. They hold _busy across that wait, and
 * playAction, _adopt and applySynced check it together with the preparing id before starting
 * anything. A completed change is stored in _state first, then saved, told to the listeners and
 * sent through the state hook. boot() comes first, since it fills the pet list and the state the
 * rest relies on.
 */
#include "app/pet_window/pet_window_controller.h"

#include "core/async/timeout.h"
#include "core/async/unawaited.h"
#include "core/error_text.h"
#include "core/log.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string_view>
#include <utility>

namespace kibbo {
namespace {

constexpr std::string_view kLogName = "kibbo.pet_window";

// Awaits `step`; its failure, or null when it succeeded.
Future<std::exception_ptr> failureOf(Future<void> step) {
    std::exception_ptr failure;
    try {
        co_await step;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler. Keeping the exception as a value
        // lets _adopt await another announcement while it recovers.
        failure = std::current_exception();
    }
    co_return failure;
}

// Keeps the order of first appearance; an absent id adds nothing.
void appendMissing(std::vector<std::string>& ids, const std::optional<std::string>& id) {
    if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
        ids.push_back(*id);
    }
}

}  // namespace

// One clip preparation under the limit.
struct PetWindowController::Attempt {
    // The limited run. It completes before the preparation has ended only when the limit
    // expired, and it does so the instant the timer fires: that is the timed-out flag, with
    // no window in which a preparation that ends just then could still start its clip.
    Future<void> limited;

    // The preparation can reach this check before its creator has stored the limited run. The
    // Future is then still invalid, which counts as not timed out.
    bool timedOut() const { return limited.isValid() && limited.isReady(); }
};

PetWindowController::PetWindowController(PetLibrary& library, SettingsStore& settings,
                                         ClipPreparer prepareClip, ClipPlayer& player,
                                         AdoptedHook onAdopted, StateHook onState)
    : _library(library),
      _settings(settings),
      _prepareClip(std::move(prepareClip)),
      _player(player),
      _onAdopted(std::move(onAdopted)),
      _onState(std::move(onState)) {}

Future<void> PetWindowController::boot() {
    _pets = _library.scan();
    LibraryState state = _settings.load();
    // With X remembered but gone and X, B, C adopted, where B is incomplete, C becomes current.
    // The adopted list stays as it was, so X is still in it; if nothing can be shown, the current
    // pet becomes none.
    if (state.currentPetId() && !_isShowable(*state.currentPetId())) {
        std::optional<std::string> next;
        for (const std::string& id : state.adoptedPetIds()) {
            if (_isShowable(id)) {
                next = id;
                break;
            }
        }
        state = LibraryState(std::move(next), state.adoptedPetIds());
        _persist(state);
    }
    _state = std::move(state);
    notifyListeners();
    if (currentPet()) {
        // A clip that fails here only sets the failure text, so the announcement below still goes
        // out.
        co_await _show("stand");
    }
    co_await _announce();
}

Future<void> PetWindowController::playAction(std::string key) {
    const PetPtr pet = currentPet();
    if (!pet || std::find(pet->actions.begin(), pet->actions.end(), key) == pet->actions.end() ||
        _busy || _state.preparingPetId()) {
        return readyFuture();
    }
    // Only a looping clip is skipped; asking again for the one-shot action that started last plays
    // it again.
    if (_action == key && isLooping(key)) {
        return readyFuture();  // that clip is already running
    }
    return _show(std::move(key));
}

Future<void> PetWindowController::adopt(std::string petId) {
    return _adopt(std::move(petId), true);
}

Future<void> PetWindowController::applySynced(LibraryState synced) {
    const std::optional<std::string> syncedId = synced.currentPetId();
    // When one of these conditions fails, only the switch is skipped; the lists below are still
    // merged.
    if (syncedId && _isShowable(*syncedId) && syncedId != _state.currentPetId() && !_busy &&
        !_state.preparingPetId()) {
        try {
            // False keeps a synced switch out of the adoption hook. Only AdoptError is caught, so
            // a state hook failure leaves this method before the merge.
            co_await _adopt(*syncedId, false);
        } catch (const AdoptError& e) {
            logLine(kLogName, "synced pet " + *syncedId + " not shown: " + e.what());
        }
    }
    // Appending one by one also drops repeats that came with the synced list.
    std::vector<std::string> merged;
    // With A, B, A in the synced list, C as its current pet and D current here, the result is A,
    // B, C, D. Adding the current pet last ensures that it counts as adopted.
    for (const std::string& id : synced.adoptedPetIds()) {
        appendMissing(merged, id);
    }
    appendMissing(merged, syncedId);
    appendMissing(merged, _state.currentPetId());
    // Reads _state after the await above, because the switch may have changed the current pet.
    // Passing on the preparing id keeps an adoption that is under way from losing its mark.
    LibraryState next(_state.currentPetId(), std::move(merged), _state.preparingPetId());
    if (next == _state) {
        co_return;
    }
    _state = std::move(next);
    _persist(_state);
    notifyListeners();
    co_await _announce();
}

void PetWindowController::rescan() {
    _pets = _library.scan();
    notifyListeners();
}

PetPtr PetWindowController::currentPet() const {
    const std::optional<std::string>& id = _state.currentPetId();
    return id ? PetLibrary::byId(_pets, *id) : nullptr;
}

Future<void> PetWindowController::_show(std::string key) {
    const PetPtr pet = currentPet();
    assert(pet != nullptr);
    // Set before the first wait, so a request that arrives while the clip is being prepared is
    // dropped.
    _busy = true;
    const std::exception_ptr failure = co_await failureOf(_prepareAndPlay(pet, key));
    if (failure) {
        logLine(kLogName, "action " + key + " not shown: " + errorText(failure));
        _failureText = "「" + labelFor(key) + "」准备失败";
    } else {
        _action = key;
        _failureText.reset();
    }
    // Cleared before the listeners run: they are called synchronously, and one that asks for an
    // action at once would otherwise be turned away.
    _busy = false;
    notifyListeners();
}

Future<void> PetWindowController::_prepareAndPlay(PetPtr pet, std::string key) {
    Future<void> limited;
    {
        // Only the preparation holds the attempt: the limit's waiters hold this frame, so
        // keeping it here too would make a cycle while the limit runs.
        auto attempt = std::make_shared<Attempt>();
        // When the limit expires, the wait fails but the preparation itself may go on; the shared
        // attempt is how it learns that its result is no longer wanted.
        limited =
            timeout(_prepareThenStart(std::move(pet), std::move(key), attempt), kPrepareTimeout);
        attempt->limited = limited;
    }
    co_await limited;
}

Future<void> PetWindowController::_prepareThenStart(PetPtr pet, std::string key,
                                                    std::shared_ptr<Attempt> attempt) {
    std::string prepared = co_await _prepareClip(pet->actionFile(key));
    // By now _busy may be free and another clip showing, which a late start would replace. A file
    // that is ready after 60 seconds, against the limit of 55, is therefore dropped.
    if (attempt->timedOut()) {
        co_return;  // the caller has given up on this clip
    }
    const bool loop = isLooping(key);
    std::function<void()> onEnd;
    if (!loop) {
        // Goes through playAction, so the return to standing is itself dropped while another clip
        // or pet is being prepared. It applies to whichever pet is current when the clip ends.
        onEnd = [this] { unawaited(playAction("stand"), kLogName, "returning to stand failed: "); };
    }
    co_await _player.play(std::move(prepared), loop, std::move(onEnd));
}

Future<void> PetWindowController::_adopt(std::string petId, bool userInitiated) {
    const PetPtr pet = PetLibrary::byId(_pets, petId);
    if (!pet) {
        throw AdoptError(AdoptError::kUnknownPet);
    }
    if (!pet->isComplete()) {
        throw AdoptError(AdoptError::kMissingAssets);
    }
    // Tested before the busy check, so choosing the pet that is already current succeeds even
    // while one of its clips is being prepared.
    if (_state.currentPetId() == petId && !_state.preparingPetId()) {
        co_await _announce();
        co_return;
    }
    if (_busy || _state.preparingPetId()) {
        throw AdoptError(AdoptError::kBusy);
    }

    // Marked before the first wait: until _busy is set further down, this id alone keeps other
    // clips and adoptions out.
    _state = _state.preparing(petId);
    notifyListeners();
    const std::exception_ptr announceFailure = co_await failureOf(_announce());
    if (announceFailure) {
        // A pet left preparing would block every later clip and adoption.
        _state = _state.preparing(std::nullopt);
        notifyListeners();
        std::rethrow_exception(announceFailure);
    }

    _busy = true;
    // The pet is passed explicitly because the state still names the previous one, which remains
    // current if this clip fails.
    const std::exception_ptr failure = co_await failureOf(_prepareAndPlay(pet, "stand"));
    if (failure) {
        _state = _state.preparing(std::nullopt);
        notifyListeners();
        // Announces that the preparing mark is gone, with _busy still held so that nothing starts
        // during the wait. If this announcement fails as well, its error is raised instead of the
        // clip's.
        const std::exception_ptr lateAnnounceFailure = co_await failureOf(_announce());
        _busy = false;
        if (lateAnnounceFailure) {
            std::rethrow_exception(lateAnnounceFailure);
        }
        throw AdoptError(AdoptError::kPrepareFailed, errorText(failure));
    }
    _busy = false;

    // Has to be read before the next line adds the pet, after which it would be false for a new
    // pet too.
    const bool newlyAdopted = !_state.isAdopted(petId);
    _state = _state.adopted(petId);
    _action = "stand";
    _failureText.reset();
    _persist(_state);
    notifyListeners();
    if (userInitiated && _onAdopted) {
        _onAdopted(petId, newlyAdopted);
    }
    // A failure here reaches the caller, but the adoption has already been stored and stands.
    co_await _announce();
}

bool PetWindowController::_isShowable(const std::string& petId) const {
    const PetPtr pet = PetLibrary::byId(_pets, petId);
    return pet && pet->isComplete();
}

void PetWindowController::_persist(const LibraryState& state) {
    // A failed save is only logged: the state in memory stays in force, and the next save writes
    // the whole state again.
    try {
        _settings.save(state);
    } catch (...) {
        logLine(kLogName, "settings save failed: " + errorText(std::current_exception()));
    }
}

Future<void> PetWindowController::_announce() {
    // The hook takes the state by value, so changes made while it is sending do not alter what it
    // sends.
    return _onState ? _onState(_state) : readyFuture();
}

}  // namespace kibbo
