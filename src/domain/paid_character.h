#pragma once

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
};

inline constexpr const char* kPaidPetIdPrefix = "paid-";

}  // namespace kibbo
