/*
 * Turns timers, pointer events, user actions and stage changes into the clips, walks, lines and
 * panel of the current pet. Stage notifications arrive in _petsChanged, which resets state for a
 * new pet and arms the roam timer while the pet stands; _roam then starts _walk or _nap, whose
 * return to "stand" arms the next one. Starting something newer raises _epoch, so a walk resuming
 * from a wait can tell it was overtaken; _hudToken does the same for the panel. An interruption
 * raises _epoch before it stops the walk, so the order of those two lines matters.
 */
#include "app/pet_window/companion.h"

#include "core/error_text.h"
#include "core/local_time.h"
#include "core/log.h"
#include "domain/hud_layout.h"
#include "domain/library_state.h"
#include "services/displays.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// Compared in _roam as "draw >= 1 - chance", so a higher value makes a nap more likely.
constexpr double kNapChanceAtNight = 0.8;
constexpr double kNapChanceByDay = 0.4;

bool hasAction(const Pet& pet, std::string_view key) {
    return std::find(pet.actions.begin(), pet.actions.end(), key) != pet.actions.end();
}

bool isPerson(Species species) {
    return groupOf(species) == Group::people;
}

// Local 22:00 to 06:59.
bool isNight(TimePoint now) {
    const int hour = localDateTime(now).hour;
    // The range wraps past midnight, hence "or": hours 23 and 3 both pass, 7 and 21 do not.
    return hour >= 22 || hour < 7;
}

// The first coaxing action the pet has: "act_coy" for people; "act_cute",
// "lick_paw" or "play" for the others.
std::optional<std::string> coaxActionFor(const Pet& pet) {
    static constexpr std::array<std::string_view, 1> kPeople{"act_coy"};
    static constexpr std::array<std::string_view, 3> kOthers{"act_cute", "lick_paw", "play"};
    auto pick = [&pet](const auto& candidates) -> std::optional<std::string> {
        for (std::string_view key : candidates) {
            if (hasAction(pet, key)) {
                return std::string(key);
            }
        }
        return std::nullopt;
    };
    return isPerson(pet.species) ? pick(kPeople) : pick(kOthers);
}

}  // namespace

// Setting the text already shown notifies nobody, so a repeated reminder does not redraw the
// bubble.
void Speech::set(std::optional<std::string> text) {
    if (text != _text) {
        _text = std::move(text);
        notifyListeners();
    }
}

// The voices draw through this object's _random, so roaming and voice lines share one random
// sequence. _servedAt starts from the store, which lets a meal served before a restart still
// count. The two listeners are added last, when the members their callbacks use are built.
Companion::Companion(Parts parts, Loop& loop)
    : _mover(parts.mover),
      _needs(parts.needs),
      _onInteracted(std::move(parts.onInteracted)),
      _stage(parts.stage),
      _stats(parts.stats),
      _walks(parts.walks),
      _displays(parts.displays),
      _random(std::move(parts.random)),
      _loop(loop),
      _voices(parts.stage, parts.voiceStore, parts.voicePlayer, std::move(parts.onVoiceChanged),
              [this] { return _random(); }),
      _servedAt(_needs.lastServed()),
      _needsTimer(Timer::periodic(
          kNeedsCheckPeriod, [this] { checkNeeds(); }, loop)),
      _presenter(HudPresenter::Callbacks{
                     .onShow = [this] { (void)_showHud(); },
                     .onHide = [this] { _hideHud(); },
                     .pointerOverPetOrPanel = [this] { return _pointerOverPetOrPanel(); },
                 },
                 HudPresenter::kShowDelay, HudPresenter::kHideDelay, loop),
      _hud(parts.hudTransport, PetHudBridge::Callbacks{
                                   .onAction = [this](std::string key) { (void)userAction(key); },
                                   .onClose = [this] { _presenter.close(); },
                                   .onHover =
                                       [this](bool inside) {
                                           if (inside) {
                                               _presenter.hudEnter();
                                           } else {
                                               _presenter.hudExit();
                                           }
                                       },
                               }) {
    _hud.start();
    _stageChanges = _stage.addListener([this] { _petsChanged(); });
    _statsChanges = _stats.addListener([this] { _pushView(); });
}

Companion::~Companion() = default;

// --- the current pet and roaming
// ---------------------------------------------------

void Companion::_petsChanged() {
    if (_shutDown) {
        return;
    }
    PetPtr pet = _stage.currentPet();
    std::optional<std::string> id = pet ? std::optional<std::string>(pet->id) : std::nullopt;
    // Compares ids, so a change to the same pet keeps its walk and voice going. For another pet,
    // or none, the old pet's line and walk end here, and the raised epoch keeps the old walk from
    // sending the new pet to "stand".
    if (id != _selectedPetId) {
        _selectedPetId = id;
        _stats.select(id, !pet || !isPerson(pet->species));
        _voices.silence();
        ++_epoch;
        _walks.stop();
    }
    if (_actionIs("stand")) {
        // A running roam timer is left alone; arming it again on each notification would push the
        // roam back every time. While hidden none is armed, and setHidden(false) calls this method
        // again.
        if (_walks.walking() || _hidden || _roamTimer.isActive()) {
            _pushView();
            return;
        }
        _roamTimer = _scheduleRoam();
    } else {
        _roamTimer.cancel();
    }
    _pushView();
}

Timer Companion::_scheduleRoam() {
    // The delay is the minimum plus the draw: a draw of 60 gives 180 + 60 = 240 seconds.
    const auto spread = randomBetween(_random, 0, kRoamDelaySpread.count());
    return Timer::oneShot(
        kRoamDelayMin + std::chrono::seconds(spread), [this] { _roam(); }, _loop);
}

void Companion::_roam() {
    if (_shutDown || _hidden) {
        return;
    }
    // Clears the fired timer so that _petsChanged finds none active and can arm the next.
    _roamTimer = Timer();
    PetPtr pet = _stage.currentPet();
    const bool free = pet && _actionIs("stand") && !_stage.state().preparingPetId() &&
                      !_walks.walking() && !_presenter.shown() && !_presenter.petHovered() &&
                      !_dragging;
    // Being busy brings no later call by itself, so a fresh delay is drawn here; otherwise a pet
    // that stays standing would not roam again.
    if (!free) {
        _roamTimer = _scheduleRoam();
        return;
    }
    const double napChance = isNight(_now()) ? kNapChanceAtNight : kNapChanceByDay;
    // At night the threshold is 1 - 0.8 = 0.2, by day 1 - 0.4 = 0.6, so a draw of 0.5 means a nap
    // at night and a walk by day. A pet without "sleep" walks whatever the hour.
    if (hasAction(*pet, "sleep") && randomUnit(_random) >= 1 - napChance) {
        (void)_nap(std::chrono::minutes(randomBetween(_random, 2, 5)));
    } else {
        (void)_walk(std::chrono::seconds(randomBetween(_random, 8, 15)));
    }
    // The next roam is scheduled when the pet stands again (_petsChanged).
}

// Plays the walk clip, moves the window for the duration, then returns to "stand" if no newer
// action took over. _walksInFlight is a count because walks can overlap: when a user's walk starts
// while a roam still waits for its clip, it reaches 2, and the older one ending leaves 1, which
// still counts as busy.
Future<void> Companion::_walk(Duration duration) {
    const std::uint64_t epoch = ++_epoch;
    ++_walksInFlight;
    _presenter.setBusy(true);
    bool walked = false;
    try {
        co_await _stage.playAction("walk");
        if (_epoch == epoch) {
            // The clip can have been replaced during the wait without a new epoch, and then the
            // window must not move.
            if (_actionIs("walk")) {
                co_await _walks.walk(duration);
                walked = true;
            }
        } else if (_actionIs("walk") && !_walks.walking()) {
            // Superseded while the walk clip started: the pet must not walk on the
            // spot.
            (void)_stage.playAction("stand");
        }
    } catch (...) {
        // A failed clip or walk must lower the count too, or the presenter would stay busy for
        // good.
        --_walksInFlight;
        _updateBusy();
        throw;
    }
    --_walksInFlight;
    _updateBusy();
    // An overtaken walk leaves the clip alone, since whoever raised the epoch has chosen the next
    // one.
    if (walked && _epoch == epoch && _actionIs("walk")) {
        co_await _stage.playAction("stand");
    }
}

Future<void> Companion::_nap(Duration duration) {
    co_await _stage.playAction("sleep");
    // The nap's length runs from the moment the clip has started, and no timer is set if the pet
    // was hidden or does something else by then.
    if (_shutDown || _hidden || !_actionIs("sleep")) {
        co_return;
    }
    _napTimer = Timer::oneShot(
        duration,
        [this] {
            _napTimer = Timer();
            // Wakes the pet only if it still sleeps, so another action is not cut short.
            if (!_shutDown && _actionIs("sleep")) {
                (void)_stage.playAction("stand");
            }
        },
        _loop);
}

// --- hovering and coaxing
// ---------------------------------------------------------

void Companion::petEnter() {
    _presenter.petEnter();
    // Each entry starts the wait afresh and petExit cancels it, so the pointer must stay for the
    // full 300 ms.
    _hoverTimer = Timer::oneShot(
        kHoverDelay, [this] { _hovered(); }, _loop);
}

void Companion::petExit() {
    _presenter.petExit();
    _hoverTimer.cancel();
}

// The pause counts from the last coaxing that really started: one at second 100 blocks hovering
// until second 130, while a refused attempt costs nothing. Coaxing started by checkNeeds does not
// touch this pause.
void Companion::_hovered() {
    _hoverTimer = Timer();
    const SteadyTime now = _loop.steadyNow();
    if (_lastCuteAt && now < *_lastCuteAt + kCoaxPause) {
        return;
    }
    if (_beCute()) {
        _lastCuteAt = now;
    }
}

// Tells whether a coaxing action was started. _walksInFlight covers the time when the walk clip is
// loading and walking() may not yet be true.
bool Companion::_beCute() {
    PetPtr pet = _stage.currentPet();
    if (_shutDown || _hidden || !pet || _dragging || _walks.walking() || _walksInFlight > 0) {
        return false;
    }
    std::optional<std::string> key = coaxActionFor(*pet);
    // Coaxing may interrupt standing and sleeping, but not an action such as one the user picked.
    if (!key || !(_actionIs("stand") || _actionIs("sleep"))) {
        return false;
    }
    // Coaxing ends the nap early, so its wake-up timer is dropped.
    _napTimer.cancel();
    (void)_coax(std::move(pet), std::move(*key));
    return true;
}

Future<void> Companion::_coax(PetPtr pet, std::string key) {
    co_await _stage.playAction(key);
    // The wait may outlast the pet or the action; a line spoken then would belong to a clip no
    // longer on screen.
    if (!_shutDown && _isCurrent(pet) && _actionIs(key)) {
        _voices.speak(*pet, key);
    }
}

// --- needs and the speech bubble
// ---------------------------------------------------

void Companion::checkNeeds() {
    if (_shutDown || _hidden) {
        return;
    }
    PetPtr pet = _stage.currentPet();
    std::optional<Need> need;
    // "feed" is what serves a need, so a pet without it is not reminded of something the user
    // could not give.
    if (pet && hasAction(*pet, "feed")) {
        need = openNeed(_now(), _servedAt);
    }
    // A new need forgets the last reminder, so the code below announces it in this same call
    // instead of waiting out the half hour. A need that has passed takes its bubble along.
    if (need != _need) {
        _need = need;
        _lastSaidAt.reset();
        if (!need) {
            _clearBubble();
        }
        _pushView();
    }
    if (!need) {
        return;
    }
    const SteadyTime now = _loop.steadyNow();
    // Said at second 0, an open need stays quiet through the checks up to second 1740 and is said
    // again at 1800.
    if (_lastSaidAt && now < *_lastSaidAt + kNeedRepeat) {
        return;
    }
    _lastSaidAt = now;
    _say(std::string(bubble(need->slot.kind)));
    _beCute();
}

// Replacing the timer gives the bubble its full ten seconds even when the text is unchanged.
void Companion::_say(std::string text) {
    _speech.set(std::move(text));
    _speechTimer = Timer::oneShot(
        kSpeechTime, [this] { _clearBubble(); }, _loop);
}

void Companion::_clearBubble() {
    _speechTimer.cancel();
    _speech.set(std::nullopt);
}

// Records the time here and in the store, then closes the open need at once; otherwise bubble and
// panel would keep it until the next check.
void Companion::_served() {
    _servedAt = _now();
    _needs.served(*_servedAt);
    if (_need) {
        _need.reset();
        _lastSaidAt.reset();
        _clearBubble();
        _pushView();
    }
}

// --- the user
// ----------------------------------------------------------------------

Future<void> Companion::userAction(std::string key) {
    PetPtr pet = _stage.currentPet();
    if (_shutDown || !pet || !hasAction(*pet, key)) {
        co_return;
    }
    // The interaction is counted before the clip is started, so it stands even if the clip then
    // fails.
    _stats.interact(key);
    _onInteracted(pet->id, key);
    // Also applies to "sleep": a sleep the user picks has no wake-up timer, unlike a roaming nap.
    _napTimer.cancel();
    if (key == "feed") {
        _served();
    }
    // _walk raises the epoch itself. No line is spoken for a walk, so an earlier one is silenced
    // here.
    if (key == "walk") {
        _voices.silence();
        co_await _walk(kUserWalk);
        co_return;
    }
    // Raised before the stop, so a walk that resumes because of it finds itself outdated and does
    // not play "stand" over this action.
    ++_epoch;
    _walks.stop();
    co_await _stage.playAction(key);
    if (!_shutDown && _isCurrent(pet)) {
        _voices.speak(*pet, key);
    }
}

void Companion::dragStarted() {
    if (_shutDown) {
        return;
    }
    if (PetPtr pet = _stage.currentPet()) {
        _onInteracted(pet->id, "drag");
    }
    _dragging = true;
    ++_epoch;
    _walks.stop();
    _presenter.setBusy(true);
    // The outdated walk no longer returns to "stand" itself, so the walk clip is ended here.
    if (_actionIs("walk")) {
        (void)_stage.playAction("stand");
    }
}

void Companion::dragEnded() {
    _dragging = false;
    // A walk still in flight does not count here: the drag ended it.
    _presenter.setBusy(_hidden || _walks.walking());
}

void Companion::setHidden(bool hidden) {
    if (_shutDown || hidden == _hidden) {
        return;
    }
    _hidden = hidden;
    if (hidden) {
        ++_epoch;
        _walks.stop();
        _roamTimer.cancel();
        _napTimer.cancel();
        _hoverTimer.cancel();
        _voices.silence();
        _clearBubble();
        if (_actionIs("walk")) {
            (void)_stage.playAction("stand");
        }
    }
    _updateBusy();
    if (!hidden) {
        // Both calls do nothing useful while _hidden is set, so they run after it is cleared: one
        // arms the roam timer again, the other catches up on needs.
        _petsChanged();
        checkNeeds();
    }
}

Future<void> Companion::shutdown() {
    // Set first, so that callbacks caused by the steps below find it and start nothing.
    _shutDown = true;
    _voices.shutDown();
    _presenter.dispose();
    ++_epoch;
    _walks.stop();
    _roamTimer.cancel();
    _needsTimer.cancel();
    _speechTimer.cancel();
    _hoverTimer.cancel();
    _napTimer.cancel();
    co_await _hud.hide();
}

// --- the HUD panel
// -------------------------------------------------------------------

std::optional<HudView> Companion::view() const {
    PetPtr pet = _stage.currentPet();
    std::optional<PetStats> stats = _stats.current();
    if (!pet || !stats) {
        return std::nullopt;
    }
    std::optional<NeedKind> need;
    if (_need) {
        need = _need->slot.kind;
    }
    return composeHudView(*pet, *stats, need, _stats.now());
}

Future<void> Companion::_showHud() {
    if (_shutDown) {
        co_return;
    }
    try {
        std::optional<HudView> view = this->view();
        if (!view) {
            co_return;
        }
        // A newer show takes a higher number, which makes one still waiting for the frame or the
        // work area give up.
        const std::uint64_t token = ++_hudToken;
        auto current = [this, token] {
            return !_shutDown && _hudToken == token && _presenter.shown();
        };
        const Rect frame = co_await _mover.bounds();
        if (!current()) {
            co_return;
        }
        std::optional<Rect> area = co_await displayWorkArea(_displays, frame);
        if (!current()) {
            co_return;
        }
        _panelRect = hudCoveredRect(frame, area.value_or(hudFallbackWorkArea(frame)));
        co_await _hud.show(frame, *view);
        // The panel may have been dismissed while the show was under way; hiding again makes sure
        // that show does not have the last word.
        if (!_presenter.shown()) {
            co_await _hud.hide();
        }
    } catch (...) {
        // The presenter's callback discards the future, so a failure is reported here.
        logLine("kibbo.hud", "showHud failed: " + errorText(std::current_exception()));
    }
}

void Companion::_hideHud() {
    _panelRect.reset();
    (void)_hud.hide();
}

Future<bool> Companion::_pointerOverPetOrPanel() {
    if (!_panelRect) {
        co_return false;
    }
    std::optional<Point> pointer;
    try {
        pointer = co_await _displays.cursorPosition();
    } catch (...) {
        co_return false;  // an unreadable pointer counts as elsewhere
    }
    // _hideHud can clear the rectangle during the wait, so it is tested again before use.
    co_return _panelRect && _panelRect->contains(*pointer);
}

// Nothing is composed for a panel that is not shown; _showHud takes a fresh view when it opens.
void Companion::_pushView() {
    if (_shutDown || !_presenter.shown()) {
        return;
    }
    if (std::optional<HudView> view = this->view()) {
        (void)_hud.update(*view);
    }
}

// --- helpers
// --------------------------------------------------------------------------

bool Companion::_busy() const {
    return _hidden || _dragging || _walks.walking() || _walksInFlight > 0;
}

void Companion::_updateBusy() {
    if (!_shutDown) {
        _presenter.setBusy(_busy());
    }
}

bool Companion::_isCurrent(const PetPtr& pet) const {
    PetPtr current = _stage.currentPet();
    // Another object with the same id still counts as the same pet.
    return current && current->id == pet->id;
}

bool Companion::_actionIs(std::string_view key) const {
    return _stage.action() == key;
}

}  // namespace kibbo
