#pragma once

#include "app/pet_window/companion_voices.h"
#include "app/pet_window/hud_presenter.h"
#include "app/pet_window/pet_stage.h"
#include "app/pet_window/stats_keeper.h"
#include "app/pet_window/walk_control.h"
#include "app/pet_window/window_mover.h"
#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/async/timer.h"
#include "core/observable.h"
#include "core/random.h"
#include "core/subscription.h"
#include "core/window_channel.h"
#include "domain/hud_view.h"
#include "domain/needs.h"
#include "facilities/displays.h"
#include "services/hud_bridge.h"
#include "services/needs_store.h"
#include "services/voice_player.h"
#include "services/voice_store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// The speech bubble's text, or none while the pet says nothing. Listeners hear
// every change.
class Speech : public Observable {
  public:
    const std::optional<std::string>& text() const { return _text; }
    void set(std::optional<std::string> text);

  private:
    std::optional<std::string> _text;
};

// The pet's life of its own. Between user actions it stands; every three to six
// minutes it walks sideways or naps (more often a nap at night); when the
// pointer rests on it, it coaxes and says a line; when a meal or drink is due
// it says so in a bubble and coaxes, at most every half hour. It carries out
// the user's actions, reacts to drags and to hiding, keeps the stats keeper on
// the current pet, and decides through its presenter when the HUD panel shows,
// what it shows and when it hides.
//
// Every continuation checks, after each wait, that nothing shut down and that
// its epoch (walks and actions) or show number (the panel) is still the newest,
// so an outdated one does nothing. Lives as long as the pet window's engine;
// loop thread only.
class Companion {
  public:
    // The user interacted with the pet: an action key or "drag".
    using InteractedHook = std::function<void(std::string petId, std::string kind)>;
    using VoiceChangedHook = CompanionVoices::ChangedHook;

    static constexpr std::chrono::seconds kRoamDelayMin{180};
    static constexpr std::chrono::seconds kRoamDelaySpread{180};  // drawn in whole seconds
    static constexpr std::chrono::seconds kUserWalk{20};
    static constexpr std::chrono::milliseconds kHoverDelay{300};
    static constexpr std::chrono::seconds kCoaxPause{30};
    static constexpr std::chrono::seconds kNeedsCheckPeriod{60};
    static constexpr std::chrono::seconds kNeedRepeat{1800};
    static constexpr std::chrono::seconds kSpeechTime{10};

    struct Parts {
        WindowChannelTransport& hudTransport;
        WindowMover& mover;
        NeedsStore& needs;
        InteractedHook onInteracted;
        VoiceChangedHook onVoiceChanged;
        PetStage& stage;
        StatsKeeper& stats;
        VoicePlayer& voicePlayer;
        VoiceStore& voiceStore;
        WalkControl& walks;
        Displays& displays;   // the pointer and the work areas, for the panel
        RandomSource random;  // roam timing and choices, voice lines
    };

    // Starts the 60 s needs check, builds the presenter and the HUD bridge (whose
    // handler is installed at once) and listens to the stage and the stats
    // keeper.
    explicit Companion(Parts parts, Loop& loop = Loop::current());
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // The pointer entered or left an opaque part of the pet.
    void petEnter();
    void petExit();
    // A window drag began or ended.
    void dragStarted();
    void dragEnded();
    // An action the user picked in the HUD panel or the pet menu. Nothing for an
    // action the current pet lacks. Completes once the action's clip started (a
    // "walk" once the walk ended); fails only when a walk's clip or frame cannot
    // be had.
    Future<void> userAction(std::string key);
    // The user hid (true) or showed (false) the pet.
    void setHidden(bool hidden);
    // Reminds of an open meal or drink: every 60 s and when the pet is shown
    // again.
    void checkNeeds();
    // The first quit step: afterwards nothing starts any more. Completes once the
    // HUD window was told to hide.
    Future<void> shutdown();

    // What the HUD panel shows, or none without a current pet or its care record.
    std::optional<HudView> view() const;
    Speech& speech() { return _speech; }

    // Voices (see CompanionVoices).
    std::optional<std::string> currentVoice() const { return _voices.currentVoice(); }
    std::vector<PetVoice> availableVoices() const { return _voices.availableVoices(); }
    void chooseVoice(std::optional<std::string> voice) { _voices.chooseVoice(std::move(voice)); }
    void chooseVoiceFor(const std::string& petId, std::optional<std::string> voice) {
        _voices.chooseVoiceFor(petId, std::move(voice));
    }

    // For tests and the view.
    const HudPresenter& presenter() const { return _presenter; }
    const std::optional<Need>& need() const { return _need; }
    bool hidden() const { return _hidden; }

  private:
    void _petsChanged();
    Timer _scheduleRoam();
    void _roam();
    Future<void> _walk(Duration duration);
    Future<void> _nap(Duration duration);
    void _hovered();
    bool _beCute();
    Future<void> _coax(PetPtr pet, std::string key);
    void _say(std::string text);
    void _clearBubble();
    void _served();
    Future<void> _showHud();
    Future<bool> _pointerOverPetOrPanel();
    void _hideHud();
    void _pushView();
    // Hidden, dragged, walking or a walk in flight.
    bool _busy() const;
    void _updateBusy();
    bool _isCurrent(const PetPtr& pet) const;
    bool _actionIs(std::string_view key) const;
    TimePoint _now() const { return _loop.now(); }

    WindowMover& _mover;
    NeedsStore& _needs;
    InteractedHook _onInteracted;
    PetStage& _stage;
    StatsKeeper& _stats;
    WalkControl& _walks;
    Displays& _displays;
    RandomSource _random;
    Loop& _loop;
    CompanionVoices _voices;

    Speech _speech;
    bool _hidden = false;
    bool _dragging = false;
    bool _shutDown = false;
    std::uint64_t _epoch = 0;
    std::uint64_t _hudToken = 0;
    int _walksInFlight = 0;
    std::optional<std::string> _selectedPetId;
    std::optional<Need> _need;
    // The pauses are measured on the steady clock: a change of the system time
    // neither repeats a reminder at once nor silences it for hours.
    std::optional<SteadyTime> _lastSaidAt;
    std::optional<TimePoint> _servedAt;
    std::optional<SteadyTime> _lastCuteAt;
    std::optional<Rect> _panelRect;

    Timer _needsTimer;
    Timer _speechTimer;
    Timer _hoverTimer;
    Timer _napTimer;
    Timer _roamTimer;

    HudPresenter _presenter;
    PetHudBridge _hud;
    Subscription _stageChanges;
    Subscription _statsChanges;
};

}  // namespace kibbo
