#pragma once

#include "core/json.h"
#include "core/local_time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kibbo {

// The care record of one character: three values in 0..100, when the companionship
// began, today's interaction count and the moment the values were advanced to.
// An immutable value; change it through copyWith.
class PetStats {
  public:
    // Every field but companionStartedAt, which never changes after creation.
    struct Changes {
        std::optional<double> intimacy = std::nullopt;
        std::optional<double> satiety = std::nullopt;
        std::optional<double> health = std::nullopt;
        std::optional<TimePoint> interactionDay = std::nullopt;
        std::optional<std::int64_t> todayInteractions = std::nullopt;
        std::optional<TimePoint> updatedAt = std::nullopt;
    };

    PetStats(double intimacy, double satiety, double health, TimePoint companionStartedAt,
             TimePoint interactionDay, std::int64_t todayInteractions, TimePoint updatedAt);

    // A newly met character: intimacy 50, satiety 50, health 100, met now.
    static PetStats fresh(TimePoint now);

    PetStats copyWith(const Changes& changes) const;

    double intimacy() const { return _intimacy; }
    double satiety() const { return _satiety; }
    double health() const { return _health; }
    // The times as time points, clamped to what a TimePoint holds (about 1678 to 2262).
    TimePoint companionStartedAt() const { return fromEpochMs(_companionStartedAtMs); }
    // Local midnight of the day that todayInteractions counts.
    TimePoint interactionDay() const { return fromEpochMs(_interactionDayMs); }
    std::int64_t todayInteractions() const { return _todayInteractions; }
    TimePoint updatedAt() const { return fromEpochMs(_updatedAtMs); }
    // The times exactly as kept: milliseconds since the epoch, any 64-bit value (a record
    // from a file or from sync may lie centuries away and is written back unchanged).
    std::int64_t companionStartedAtMs() const { return _companionStartedAtMs; }
    std::int64_t interactionDayMs() const { return _interactionDayMs; }
    std::int64_t updatedAtMs() const { return _updatedAtMs; }

    // Times compare by the millisecond, as they are stored.
    bool operator==(const PetStats&) const = default;

    // {"intimacy", "satiety", "health", "companionStartedAt", "interactionDay",
    //  "todayInteractions", "updatedAt"}, times as milliseconds since the epoch
    // (floored, so times before the epoch keep their floor).
    Json toJson() const;

    // Reads the keys in the order above and stops at the first bad one: the care
    // values take any number, the rest only integers. Values are not range-checked,
    // and times are kept to the millisecond whatever they are. On failure returns empty
    // and, when `error` is given, sets it to the message, e.g.
    // `stats "satiety" is not a number`.
    static std::optional<PetStats> fromJson(const Json& json, std::string* error = nullptr);

  private:
    struct EpochMs {};
    PetStats(EpochMs, double intimacy, double satiety, double health,
             std::int64_t companionStartedAtMs, std::int64_t interactionDayMs,
             std::int64_t todayInteractions, std::int64_t updatedAtMs);

    double _intimacy;
    double _satiety;
    double _health;
    std::int64_t _companionStartedAtMs;
    std::int64_t _interactionDayMs;
    std::int64_t _todayInteractions;
    std::int64_t _updatedAtMs;
};

// Local midnight of t's calendar day.
TimePoint dayOf(TimePoint t);

// The record advanced to `now` in one-minute steps (absences count at most 30 days, also
// from an updatedAt that no TimePoint can hold), with the day rolled over. Satiety falls only when
// the character `eats`; health follows satiety. A `now` that is not after updatedAt only moves
// updatedAt.
PetStats advanceStats(const PetStats& stats, TimePoint now, bool eats);

// The record advanced to `now`, then one interaction counted: intimacy + 1, and
// satiety + 30 when `fed` (also for a character that does not eat).
PetStats recordInteraction(const PetStats& stats, TimePoint now, bool fed, bool eats);

// Whole local calendar days since the companionship began, 1 on the first day;
// daylight-saving changes do not shift it. A start after today gives 0 or less.
std::int64_t companionDays(const PetStats& stats, TimePoint now);

// The one-line status the character shows, from the rounded values.
std::string_view statusText(const PetStats& stats, bool eats);

}  // namespace kibbo

template <>
struct std::hash<kibbo::PetStats> {
    std::size_t operator()(const kibbo::PetStats& s) const noexcept;
};
