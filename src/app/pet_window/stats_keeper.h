#pragma once

#include "core/async/loop.h"
#include "core/observable.h"
#include "domain/pet_stats.h"
#include "services/stats_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kibbo {

// Keeps the care record of every character ever shown, advances the current one and
// applies interactions and synced records. Listeners hear every change of the
// current record (and every tick). Lives as long as the pet window's engine; loop
// thread only.
class StatsKeeper : public Observable {
  public:
    // Loads every record from `store` at once. `onSaved` runs after each successful
    // save (the sync service learns that stats changed); a failed save is logged and
    // does not call it. The clock is `loop`'s wall clock.
    StatsKeeper(StatsStore& store, std::function<void()> onSaved, Loop& loop = Loop::current());

    // Makes `id` current (none: no character) with its hunger flag. A character seen
    // for the first time gets a fresh record; either way the record is advanced to
    // now and saved. Notifies, also for none.
    void select(std::optional<std::string> id, bool eats);

    // One user action on the current character ("feed" feeds it). Saves, notifies.
    // Nothing without a current character.
    void interact(std::string_view kind);

    // The minute tick: advances the current record and saves only when what the
    // screen shows changed (a rounded value, today's count or the day). Notifies
    // every time; nothing without a current character.
    void tick();

    // Records that arrived from the cloud replace or join the kept ones; the current
    // character's is advanced to now at once. One save and one notification; an
    // empty map does nothing.
    void applySynced(const StatsById& synced);

    // The current character's record, or none.
    std::optional<PetStats> current() const;
    const std::optional<std::string>& currentId() const { return _currentId; }
    bool eats() const { return _eats; }
    // A copy of every record.
    StatsById all() const { return _all; }
    TimePoint now() const { return _loop.now(); }

  private:
    PetStats _currentRecord() const;
    void _put(const std::string& id, const PetStats& stats, bool saveUnchanged = true);
    void _save();

    StatsStore& _store;
    std::function<void()> _onSaved;
    Loop& _loop;
    StatsById _all;
    std::optional<std::string> _currentId;
    bool _eats = true;
};

// Whether two records look the same on screen: the rounded care values, today's count,
// the interaction day and the companion start. updatedAt is left out, so the minute
// tick writes only when something visible changed.
bool sameOnScreen(const PetStats& a, const PetStats& b);

}  // namespace kibbo
