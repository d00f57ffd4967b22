#pragma once

#include "core/json.h"
#include "core/local_time.h"
#include "domain/needs.h"
#include "domain/pet.h"
#include "domain/pet_stats.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// What the HUD panel shows: one character's name, cover, status, days and today's
// interactions, three care values and its buttons. An immutable value; it crosses the
// "kibbo/hud" channel in its JSON form.
class HudView {
  public:
    struct Fields {
        std::string name;
        std::string cover;  // path of the cover image file
        std::string status;
        std::int64_t companionDays = 1;
        std::int64_t todayInteractions = 0;
        std::int64_t intimacy = 0;            // 0..100, not checked
        std::optional<std::int64_t> satiety;  // none: no satiety bar
        std::int64_t health = 0;              // 0..100, not checked
        std::vector<std::string> buttons;     // action keys, in display order
        std::set<std::string> enabled;        // the buttons that can be pressed
    };

    // Keys of `enabled` that are not among `buttons` are dropped: enabled is a subset of
    // the buttons, so that equal views stay equal through their JSON form.
    explicit HudView(Fields fields);

    const std::string& name() const { return _f.name; }
    const std::string& cover() const { return _f.cover; }
    const std::string& status() const { return _f.status; }
    std::int64_t companionDays() const { return _f.companionDays; }
    std::int64_t todayInteractions() const { return _f.todayInteractions; }
    std::int64_t intimacy() const { return _f.intimacy; }
    const std::optional<std::int64_t>& satiety() const { return _f.satiety; }
    std::int64_t health() const { return _f.health; }
    const std::vector<std::string>& buttons() const { return _f.buttons; }
    const std::set<std::string>& enabled() const { return _f.enabled; }
    bool isEnabled(std::string_view key) const;

    // All fields equal: buttons as ordered lists, enabled as sets.
    friend bool operator==(const HudView& a, const HudView& b);

    // {"name", "cover", "status", "companionDays", "todayInteractions", "intimacy",
    //  "satiety" (integer or null), "health", "buttons", "enabled"} in this order;
    // "enabled" lists the enabled keys in the order of "buttons".
    Json toJson() const;

    // Strict: every key but "satiety" must be present with exactly its type (integers
    // written as integers, `1.0` is not one), "satiety" may be an integer, null or
    // absent, and every list item must be a string. Unknown keys are ignored. On a type
    // error returns empty and, when `error` is given, names the key, e.g.
    // `view "intimacy" is not an integer`.
    static std::optional<HudView> fromJson(const Json& json, std::string* error = nullptr);

  private:
    Fields _f;
};

// The view the pet window sends for a character and its care record at `now`: the
// open need's HUD status when there is one, else the status of the record; values
// rounded half away from zero; no satiety for people (girl, boy, anime); the buttons of
// hudButtonsFor, enabled when the character has that action.
HudView composeHudView(const Pet& pet, const PetStats& stats, std::optional<NeedKind> openNeed,
                       TimePoint now);

}  // namespace kibbo

// Consistent with operator==: the buttons count in order, the enabled keys without.
template <>
struct std::hash<kibbo::HudView> {
    std::size_t operator()(const kibbo::HudView& view) const noexcept;
};
