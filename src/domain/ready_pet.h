#pragma once

#include "core/json.h"

#include <string>
#include <vector>

namespace kibbo {

// A delivered custom pet that is installed and can be adopted.
struct ReadyPet {
    std::string petId;
    std::string name;

    // {"petId": string, "name": string}
    Json toJson() const { return Json{{"petId", petId}, {"name", name}}; }
    // "ReadyPet(" petId ", " name ")"
    std::string toString() const { return "ReadyPet(" + petId + ", " + name + ")"; }

    friend bool operator==(const ReadyPet&, const ReadyPet&) = default;
};

// {"pets": [ReadyPet...]}
Json readyPetsToJson(const std::vector<ReadyPet>& pets);
// The items of "pets" that are maps with a string "petId" and a string "name", in
// order; anything that is not a map with a "pets" list gives an empty list.
std::vector<ReadyPet> readyPetsFromJson(const Json& value);

}  // namespace kibbo
