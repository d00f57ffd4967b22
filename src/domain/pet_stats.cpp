/*
 * Keeps a character's care values up to date as time passes and as it is played with. Nothing runs
 * in the background: advanceStats works out the time since updatedAt whenever it is called, and
 * recordInteraction calls it before adding its own gains. Both return new records built through
 * copyWith. Times are held as raw milliseconds, so a far-off stored time survives a copy or a trip
 * through JSON unchanged.
 */
#include "domain/pet_stats.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kibbo {

namespace {

constexpr double kSatietyLossPerHour = 100.0 / 24.0;  // a full satiety empties in a day
constexpr double kHealthGainPerHour = 5;
constexpr double kHealthLossPerHour = 2;
// Health depends on satiety, which moves meanwhile, so the rule is chosen anew for each minute.
constexpr double kStepHours = 1.0 / 60.0;
constexpr std::int64_t kLongestAbsenceMs = std::int64_t{30} * 24 * 3'600'000;
constexpr double kMsPerHour = 3'600'000.0;

double clamp(double v) {
    return std::clamp(v, 0.0, 100.0);
}

// Any different day resets the count, an earlier one included, so a clock set back over midnight
// also starts again from 0.
PetStats rollDay(const PetStats& stats, TimePoint now) {
    const TimePoint day = dayOf(now);
    if (toEpochMs(day) == stats.interactionDayMs()) {
        return stats;
    }
    return stats.copyWith({.interactionDay = day, .todayInteractions = 0});
}

}  // namespace

PetStats::PetStats(double intimacy, double satiety, double health, TimePoint companionStartedAt,
                   TimePoint interactionDay, std::int64_t todayInteractions, TimePoint updatedAt)
    : PetStats(EpochMs{}, intimacy, satiety, health, toEpochMs(companionStartedAt),
               toEpochMs(interactionDay), todayInteractions, toEpochMs(updatedAt)) {}

// The empty EpochMs tag selects this constructor, which stores milliseconds without passing them
// through a TimePoint.
PetStats::PetStats(EpochMs, double intimacy, double satiety, double health,
                   std::int64_t companionStartedAtMs, std::int64_t interactionDayMs,
                   std::int64_t todayInteractions, std::int64_t updatedAtMs)
    : _intimacy(intimacy),
      _satiety(satiety),
      _health(health),
      _companionStartedAtMs(companionStartedAtMs),
      _interactionDayMs(interactionDayMs),
      _todayInteractions(todayInteractions),
      _updatedAtMs(updatedAtMs) {}

PetStats PetStats::fresh(TimePoint now) {
    return PetStats(50, 50, 100, now, dayOf(now), 0, now);
}

// Unchanged times are copied as milliseconds; going through the TimePoint getters would clamp
// distant ones.
PetStats PetStats::copyWith(const Changes& c) const {
    return PetStats(EpochMs{}, c.intimacy.value_or(_intimacy), c.satiety.value_or(_satiety),
                    c.health.value_or(_health), _companionStartedAtMs,
                    c.interactionDay ? toEpochMs(*c.interactionDay) : _interactionDayMs,
                    c.todayInteractions.value_or(_todayInteractions),
                    c.updatedAt ? toEpochMs(*c.updatedAt) : _updatedAtMs);
}

Json PetStats::toJson() const {
    Json j = Json::object();
    j["intimacy"] = _intimacy;
    j["satiety"] = _satiety;
    j["health"] = _health;
    j["companionStartedAt"] = _companionStartedAtMs;
    j["interactionDay"] = _interactionDayMs;
    j["todayInteractions"] = _todayInteractions;
    j["updatedAt"] = _updatedAtMs;
    return j;
}

std::optional<PetStats> PetStats::fromJson(const Json& json, std::string* error) {
    auto fail = [error](std::string_view key, std::string_view what) -> std::optional<PetStats> {
        if (error != nullptr) {
            *error = "stats \"" + std::string(key) + "\" is not " + std::string(what);
        }
        return std::nullopt;
    };
    double values[3];
    const char* valueKeys[] = {"intimacy", "satiety", "health"};
    for (int i = 0; i < 3; ++i) {
        auto v = readReal(json, valueKeys[i]);
        if (!v) {
            return fail(valueKeys[i], "a number");
        }
        values[i] = *v;
    }
    std::int64_t ints[4];
    const char* intKeys[] = {"companionStartedAt", "interactionDay", "todayInteractions",
                             "updatedAt"};
    for (int i = 0; i < 4; ++i) {
        auto v = readInt(json, intKeys[i]);
        if (!v) {
            return fail(intKeys[i], "an integer");
        }
        ints[i] = *v;
    }
    return PetStats(EpochMs{}, values[0], values[1], values[2], ints[0], ints[1], ints[2], ints[3]);
}

TimePoint dayOf(TimePoint t) {
    return localMidnight(t);
}

PetStats advanceStats(const PetStats& stats, TimePoint now, bool eats) {
    // In milliseconds, as stored, with the cap applied before any difference is taken: a
    // stored time may lie centuries away, beyond what a time point difference can hold.
    const std::int64_t nowMs = toEpochMs(now);
    // When the clock has gone back, the care values stay and updatedAt moves back with it, so
    // later time is counted from the new `now`.
    if (nowMs <= stats.updatedAtMs()) {
        return rollDay(stats.copyWith({.updatedAt = now}), now);
    }
    // After 40 days away the start becomes now minus 30 days, and 720 hours are played through.
    const std::int64_t startMs = std::max(stats.updatedAtMs(), nowMs - kLongestAbsenceMs);
    double remaining = static_cast<double>(nowMs - startMs) / kMsPerHour;
    double satiety = stats.satiety();
    double health = stats.health();
    while (remaining > 0) {
        // The last step may be shorter: 90 seconds make one full minute and one half minute.
        const double h = std::min(remaining, kStepHours);
        remaining -= h;
        if (eats) {
            satiety = clamp(satiety - h * kSatietyLossPerHour);
        }
        // Tests the satiety already lowered in this step. From satiety 100, an eating character
        // gains health for about 12 hours until satiety passes 50, holds it for some 7.2 hours
        // down to 20, then loses 2 an hour.
        if (!eats || satiety >= 50) {
            health = clamp(health + kHealthGainPerHour * h);
        } else if (satiety < 20) {
            health = clamp(health - kHealthLossPerHour * h);
        }
    }
    return rollDay(stats.copyWith({.satiety = satiety, .health = health, .updatedAt = now}), now);
}

PetStats recordInteraction(const PetStats& stats, TimePoint now, bool fed, bool eats) {
    // Advancing first charges the elapsed hunger before the meal and rolls the day, so the first
    // interaction of a new day counts as 1. Satiety 80 plus a meal stops at 100.
    const PetStats advanced = advanceStats(stats, now, eats);
    return advanced.copyWith({
        .intimacy = clamp(advanced.intimacy() + 1),
        .satiety = fed ? clamp(advanced.satiety() + 30) : advanced.satiety(),
        .todayInteractions = advanced.todayInteractions() + 1,
    });
}

std::int64_t companionDays(const PetStats& stats, TimePoint now) {
    // Dates are compared, not hours: a start at 23:50 gives 2 at 00:10.
    return daysBetween(localDate(stats.companionStartedAt()), localDate(now)) + 1;
}

// Poor health is tested first and hides hunger. Rounding can part the text from advanceStats: at
// satiety 19.6 it rounds to 20 and reads as slightly hungry, while health is already falling.
std::string_view statusText(const PetStats& stats, bool eats) {
    if (std::round(stats.health()) < 60) {
        return "不太舒服";
    }
    if (!eats) {
        return "状态很好";
    }
    const double satiety = std::round(stats.satiety());
    if (satiety < 20) {
        return "饿坏了";
    }
    if (satiety < 50) {
        return "有点饿了";
    }
    return "状态很好";
}

}  // namespace kibbo

// Mixes the same seven fields that operator== compares, so equal records hash alike; a field added
// to the class belongs here too.
std::size_t std::hash<kibbo::PetStats>::operator()(const kibbo::PetStats& s) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>{}(s.intimacy()));
    mix(std::hash<double>{}(s.satiety()));
    mix(std::hash<double>{}(s.health()));
    mix(std::hash<std::int64_t>{}(s.companionStartedAtMs()));
    mix(std::hash<std::int64_t>{}(s.interactionDayMs()));
    mix(std::hash<std::int64_t>{}(s.todayInteractions()));
    mix(std::hash<std::int64_t>{}(s.updatedAtMs()));
    return h;
}
