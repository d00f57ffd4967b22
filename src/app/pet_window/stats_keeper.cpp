/*
 * Records are kept in memory and written to the store as a whole map. Each change looks up a
 * record, runs it through the domain functions and puts the result back under its id. A save
 * attempt follows, except after a tick that changed nothing visible. Listeners are told last, so
 * what they read through current() is already the new record, even when the save failed.
 */
#include "app/pet_window/stats_keeper.h"

#include "core/log.h"

#include <cassert>
#include <cmath>
#include <exception>
#include <utility>

namespace kibbo {

// Care values are compared after rounding to whole numbers: 79.6 and 80.4 both give 80 and count
// as the same, while 80.4 and 80.6 do not. Counts and times must match exactly.
bool sameOnScreen(const PetStats& a, const PetStats& b) {
    return std::round(a.satiety()) == std::round(b.satiety()) &&
           std::round(a.health()) == std::round(b.health()) &&
           std::round(a.intimacy()) == std::round(b.intimacy()) &&
           a.todayInteractions() == b.todayInteractions() &&
           a.interactionDayMs() == b.interactionDayMs() &&
           a.companionStartedAtMs() == b.companionStartedAtMs();
}

// _all is declared after _store, so the reference is already bound when load() runs here.
StatsKeeper::StatsKeeper(StatsStore& store, std::function<void()> onSaved, Loop& loop)
    : _store(store), _onSaved(std::move(onSaved)), _loop(loop), _all(_store.load()) {}

void StatsKeeper::select(std::optional<std::string> id, bool eats) {
    _currentId = std::move(id);
    _eats = eats;
    if (_currentId) {
        const TimePoint now = _loop.now();
        const PetStats* kept = findStats(_all, *_currentId);
        const PetStats record = kept != nullptr ? *kept : PetStats::fresh(now);
        _put(*_currentId, advanceStats(record, now, _eats));
    }
    notifyListeners();
}

void StatsKeeper::interact(std::string_view kind) {
    if (!_currentId) {
        return;
    }
    _put(*_currentId, recordInteraction(_currentRecord(), _loop.now(), kind == "feed", _eats));
    notifyListeners();
}

void StatsKeeper::tick() {
    if (!_currentId) {
        return;
    }
    // A record that is advanced but not saved still replaces the one in memory, so the next save
    // for whatever reason includes it. Skipped ticks cannot hide slow drift: 80.4 to 80.45 is
    // skipped, and the later step past 80.5 is saved.
    _put(*_currentId, advanceStats(_currentRecord(), _loop.now(), _eats), false);
    notifyListeners();
}

void StatsKeeper::applySynced(const StatsById& synced) {
    if (synced.empty()) {
        return;
    }
    for (const auto& [id, stats] : synced) {
        putStats(_all, id, stats);
    }
    if (_currentId) {
        // Looked up in the batch, not in _all: when the current character is not part of it, its
        // record is left for the next tick to advance.
        if (const PetStats* kept = findStats(synced, *_currentId)) {
            putStats(_all, *_currentId, advanceStats(*kept, _loop.now(), _eats));
        }
    }
    _save();
    notifyListeners();
}

std::optional<PetStats> StatsKeeper::current() const {
    if (!_currentId) {
        return std::nullopt;
    }
    const PetStats* kept = findStats(_all, *_currentId);
    return kept != nullptr ? std::optional<PetStats>(*kept) : std::nullopt;
}

PetStats StatsKeeper::_currentRecord() const {
    // select() leaves a record for the current id, and records are never removed.
    const PetStats* kept = findStats(_all, *_currentId);
    assert(kept != nullptr);
    return *kept;
}

void StatsKeeper::_put(const std::string& id, const PetStats& stats, bool saveUnchanged) {
    const PetStats* previous = findStats(_all, id);
    // Must be worked out before putStats, which can overwrite the record that previous points to.
    const bool unchanged = previous != nullptr && sameOnScreen(*previous, stats);
    putStats(_all, id, stats);
    if (!saveUnchanged && unchanged) {
        return;
    }
    _save();
}

void StatsKeeper::_save() {
    try {
        _store.save(_all);
    } catch (const std::exception& e) {
        logLine("kibbo.stats", std::string("stats save failed: ") + e.what());
        // The new records stay in memory, and the next successful save writes them too.
        return;
    }
    if (_onSaved) {
        _onSaved();
    }
}

}  // namespace kibbo
