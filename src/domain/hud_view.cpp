/*
 * Builds, serializes, compares and hashes the value a HUD panel shows. composeHudView fills a
 * Fields from a pet, its stats and an open need, while fromJson fills one from JSON. Both end in
 * the constructor, which trims enabled to keys that are also buttons, and toJson relies on that
 * trimming. The JSON readers signal a bad key by throwing BadKey, which fromJson turns into an
 * empty result.
 */
#include "domain/hud_view.h"

#include "domain/hud_layout.h"
#include "domain/library_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kibbo {
namespace {

// Thrown inside fromJson only, to stop at the first bad key.
struct BadKey {
    std::string message;
};

// The caller passes the tail of its own type error as `what`, so a missing key and a wrongly typed
// one give the same message. The returned reference points into `json` and is valid only as long
// as that is.
const Json& required(const Json& json, std::string_view key, const char* what) {
    const Json* value = member(json, key);
    if (value == nullptr) {
        throw BadKey{"view \"" + std::string(key) + "\" " + what};
    }
    return *value;
}

std::string readText(const Json& json, std::string_view key) {
    const Json& value = required(json, key, "is not a string");
    if (!value.is_string()) {
        throw BadKey{"view \"" + std::string(key) + "\" is not a string"};
    }
    return value.get<std::string>();
}

std::int64_t readInteger(const Json& json, std::string_view key) {
    std::optional<std::int64_t> value = asInt(required(json, key, "is not an integer"));
    if (!value) {
        throw BadKey{"view \"" + std::string(key) + "\" is not an integer"};
    }
    return *value;
}

std::vector<std::string> readKeys(const Json& json, std::string_view key) {
    const Json& value = required(json, key, "is not a list of strings");
    if (!value.is_array()) {
        throw BadKey{"view \"" + std::string(key) + "\" is not a list of strings"};
    }
    std::vector<std::string> keys;
    for (const Json& item : value) {
        if (!item.is_string()) {
            throw BadKey{"view \"" + std::string(key) + "\" is not a list of strings"};
        }
        keys.push_back(item.get<std::string>());
    }
    return keys;
}

// A plain cast would cut 79.9 down to 79; this gives 80.
std::int64_t rounded(double value) {
    return static_cast<std::int64_t>(std::llround(value));  // halves away from zero
}

// Shifting the running seed makes the result depend on the order of the calls, so equal views must
// mix their fields in the same sequence.
void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

HudView::HudView(Fields fields) : _f(std::move(fields)) {
    // Searches _f.buttons because `fields` has already been moved from. With buttons {feed} and
    // enabled {feed, dance}, only feed remains.
    std::erase_if(_f.enabled, [this](const std::string& key) {
        return std::find(_f.buttons.begin(), _f.buttons.end(), key) == _f.buttons.end();
    });
}

bool HudView::isEnabled(std::string_view key) const {
    // The set compares with std::less<std::string>, which cannot look up a string_view directly,
    // hence the temporary string.
    return _f.enabled.contains(std::string(key));
}

bool operator==(const HudView& a, const HudView& b) {
    const HudView::Fields& x = a._f;
    const HudView::Fields& y = b._f;
    return x.name == y.name && x.cover == y.cover && x.status == y.status &&
           x.companionDays == y.companionDays && x.todayInteractions == y.todayInteractions &&
           x.intimacy == y.intimacy && x.satiety == y.satiety && x.health == y.health &&
           x.buttons == y.buttons && x.enabled == y.enabled;
}

Json HudView::toJson() const {
    Json enabled = Json::array();
    // Walking the buttons gives display order: buttons walk, feed are written as walk, feed,
    // though the set iterates feed first. No enabled key is lost, since the constructor dropped
    // those without a button.
    for (const std::string& key : _f.buttons) {
        if (_f.enabled.contains(key)) {
            enabled.push_back(key);
        }
    }
    Json json = Json::object();
    json["name"] = _f.name;
    json["cover"] = _f.cover;
    json["status"] = _f.status;
    json["companionDays"] = _f.companionDays;
    json["todayInteractions"] = _f.todayInteractions;
    json["intimacy"] = _f.intimacy;
    json["satiety"] = _f.satiety ? Json(*_f.satiety) : Json(nullptr);
    json["health"] = _f.health;
    json["buttons"] = _f.buttons;
    json["enabled"] = std::move(enabled);
    return json;
}

std::optional<HudView> HudView::fromJson(const Json& json, std::string* error) {
    // Keys are read one by one and the first bad one ends the reading, so `error` names that key
    // only. On success `error` is left untouched.
    try {
        if (!json.is_object()) {
            throw BadKey{"view is not a map"};
        }
        Fields f;
        f.name = readText(json, "name");
        f.cover = readText(json, "cover");
        f.status = readText(json, "status");
        f.companionDays = readInteger(json, "companionDays");
        f.todayInteractions = readInteger(json, "todayInteractions");
        f.intimacy = readInteger(json, "intimacy");
        // Looked up here first because required() throws on an absent key. A value that is present
        // and not null must still pass the integer check.
        if (const Json* satiety = member(json, "satiety"); satiety && !satiety->is_null()) {
            f.satiety = readInteger(json, "satiety");
        }
        f.health = readInteger(json, "health");
        f.buttons = readKeys(json, "buttons");
        std::vector<std::string> enabled = readKeys(json, "enabled");
        f.enabled = {enabled.begin(), enabled.end()};
        return HudView(std::move(f));
    } catch (const BadKey& bad) {
        if (error != nullptr) {
            *error = bad.message;
        }
        return std::nullopt;
    }
}

HudView composeHudView(const Pet& pet, const PetStats& stats, std::optional<NeedKind> openNeed,
                       TimePoint now) {
    const bool eats = groupOf(pet.species) == Group::pets;
    HudView::Fields f;
    f.name = pet.name;
    f.cover = pet.coverFile();
    f.status = std::string(openNeed ? hudStatus(*openNeed) : statusText(stats, eats));
    f.companionDays = companionDays(stats, now);
    f.todayInteractions = stats.todayInteractions();
    f.intimacy = rounded(stats.intimacy());
    if (eats) {
        f.satiety = rounded(stats.satiety());
    }
    f.health = rounded(stats.health());
    f.buttons = hudButtonsFor(pet.species, pet.actions);
    // A button without a matching action stays in the list but is not enabled.
    for (const std::string& key : f.buttons) {
        if (std::find(pet.actions.begin(), pet.actions.end(), key) != pet.actions.end()) {
            f.enabled.insert(key);
        }
    }
    return HudView(std::move(f));
}

}  // namespace kibbo

std::size_t std::hash<kibbo::HudView>::operator()(const kibbo::HudView& view) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> text;
    std::hash<std::int64_t> number;
    kibbo::hashCombine(seed, text(view.name()));
    kibbo::hashCombine(seed, text(view.cover()));
    kibbo::hashCombine(seed, text(view.status()));
    kibbo::hashCombine(seed, number(view.companionDays()));
    kibbo::hashCombine(seed, number(view.todayInteractions()));
    kibbo::hashCombine(seed, number(view.intimacy()));
    // No satiety mixes in a fixed value instead of being skipped, so the number of mixing steps
    // does not depend on it.
    kibbo::hashCombine(seed, view.satiety() ? number(*view.satiety()) : 0x5a71e7ULL);
    kibbo::hashCombine(seed, number(view.health()));
    for (const std::string& key : view.buttons()) {
        kibbo::hashCombine(seed, text(key));
    }
    // The count separates the two lists. Without it, buttons {a, a} with nothing enabled and
    // buttons {a} with a enabled would both mix a, a and collide.
    kibbo::hashCombine(seed, view.buttons().size());
    // A set iterates in sorted order, so the order keys were given in does not count.
    for (const std::string& key : view.enabled()) {
        kibbo::hashCombine(seed, text(key));
    }
    return seed;
}
