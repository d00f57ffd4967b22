#pragma once

#include "core/json.h"
#include "domain/pet.h"

#include <optional>
#include <string>
#include <vector>

namespace kibbo {

// One character of the service's catalog. Installed, it is the pet "paid-" + code of
// origin paid. Reading it from the service and the cache belongs to the catalog.
struct PaidCharacter {
    std::string code;  // ^[a-z0-9_]+$
    std::string name;
    Species species = Species::other;
    std::string blurb;
    std::vector<std::string> tags;
    std::vector<PetVoice> voices;
    std::vector<std::string> actions;
    std::optional<std::string> cardUrl;

    friend bool operator==(const PaidCharacter&, const PaidCharacter&) = default;

    // {"code", "name", "species", "blurb", "tags", "voices", "actions", "card_url"} in
    // this order; "card_url" is null when there is none.
    Json toJson() const;
    // One catalog entry; none when "code" is not ^[a-z0-9_]+$, "name" is blank or
    // "species" names no species. Optional fields of the wrong type read as empty:
    // "blurb" as "", "tags" and "actions" keep their text items, "voices" its
    // {"id", "name"} text pairs, "card_url" counts only when it is a non-empty text.
    static std::optional<PaidCharacter> fromJson(const Json& json);
};

inline constexpr const char* kPaidPetIdPrefix = "paid-";

// The entries of a list that read, in order; anything but a list gives an empty list.
std::vector<PaidCharacter> paidCatalogFrom(const Json& data);
Json paidCatalogToJson(const std::vector<PaidCharacter>& catalog);

}  // namespace kibbo
