#pragma once

// Fakes of the companion's collaborators: the pet window controller's stage, the walk
// driver, the window mover and the voice player. Each records what it was asked and
// has knobs to hold an answer until the test lets it go.

#include "app/pet_window/pet_stage.h"
#include "app/pet_window/walk_control.h"
#include "app/pet_window/window_mover.h"
#include "services/voice_player.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kibbo::test {

// The controller as the companion sees it. playAction starts the clip at once (the
// action changes and listeners hear it), or, with `hold`, when the test calls
// startHeld(). Like the controller it drops an action the pet lacks and a looping
// action that already runs.
class FakeStage : public PetStage {
  public:
    PetPtr currentPet() const override { return pet; }
    const std::optional<std::string>& action() const override { return currentAction; }
    const LibraryState& state() const override { return libraryState; }

    Future<void> playAction(std::string key) override {
        asked.push_back(key);
        if (!pet ||
            std::find(pet->actions.begin(), pet->actions.end(), key) == pet->actions.end() ||
            (key == currentAction && isLooping(key))) {
            return readyFuture();
        }
        if (hold) {
            _held.emplace_back(key, Promise<void>());
            return _held.back().second.future();
        }
        start(key);
        return readyFuture();
    }

    // The clip of `key` starts: the action changes and listeners hear it.
    void start(const std::string& key) {
        currentAction = key;
        notifyListeners();
    }
    // Starts the oldest held clip and completes its playAction.
    void startHeld() {
        auto [key, done] = std::move(_held.front());
        _held.pop_front();
        start(key);
        done.complete();
    }
    std::size_t heldCount() const { return _held.size(); }
    // A one-shot clip reached its end: the controller plays "stand".
    void endClip() { playAction("stand"); }
    // A new current pet (or none), standing.
    void show(PetPtr next) {
        pet = std::move(next);
        currentAction = pet ? std::optional<std::string>("stand") : std::nullopt;
        notifyListeners();
    }
    void notify() { notifyListeners(); }

    PetPtr pet;
    std::optional<std::string> currentAction;
    LibraryState libraryState;
    bool hold = false;
    std::vector<std::string> asked;  // every playAction key, dropped ones included

  private:
    std::deque<std::pair<std::string, Promise<void>>> _held;
};

// A walk runs until the test ends it or stop() comes. With `holdStart`, a walk is still
// starting (not walking yet) until the test calls begin().
class FakeWalks : public WalkControl {
  public:
    Future<bool> walk(Duration duration) override {
        durations.push_back(duration);
        _finish(false);
        _completion = Promise<bool>();
        if (!holdStart) {
            begin();
        }
        return _completion->future();
    }
    void stop() override {
        ++stops;
        _finish(false);
    }
    bool walking() const override { return _walking; }

    // The starting walk begins to move the window.
    void begin() {
        _walking = true;
        notifyListeners();
    }
    // The walk ran its full time.
    void end() { _finish(true); }

    bool holdStart = false;
    std::vector<Duration> durations;
    int stops = 0;

  private:
    void _finish(bool result) {
        const bool was = _walking;
        _walking = false;
        if (auto c = std::exchange(_completion, std::nullopt)) {
            c->complete(result);
        }
        if (was) {
            notifyListeners();
        }
    }
    bool _walking = false;
    std::optional<Promise<bool>> _completion;
};

// The pet window's frame; bounds() answers at once, or waits while `hold` is set.
class FakeMover final : public WindowMover {
  public:
    Future<Rect> bounds() override {
        if (hold) {
            held.emplace_back();
            return held.back().future();
        }
        return readyFuture(frame);
    }
    void moveTo(Point topLeft) override { frame.x = topLeft.x, frame.y = topLeft.y; }
    void setBounds(Rect r) override { frame = r; }

    Rect frame{500, 500, 200, 200};
    bool hold = false;
    std::vector<Promise<Rect>> held;
};

// Records "play <file>" and "stop" in order.
class FakeVoicePlayer final : public VoicePlayer {
  public:
    void play(std::string file) override { calls.push_back("play " + file); }
    void stop() override { calls.push_back("stop"); }
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.starts_with("play ")) {
                out.push_back(c.substr(5));
            }
        }
        return out;
    }
    std::vector<std::string> calls;
};

// Draws the scripted values first, then 0.
struct ScriptedRandom {
    std::shared_ptr<std::deque<std::uint64_t>> values =
        std::make_shared<std::deque<std::uint64_t>>();
    std::uint64_t operator()() const {
        if (values->empty()) {
            return 0;
        }
        const std::uint64_t v = values->front();
        values->pop_front();
        return v;
    }
};

}  // namespace kibbo::test
