/*
 * Converts the list of ready pets to JSON and back; reading is lenient, so an unusable item is
 * skipped while the rest keep their order and duplicates stay.
 */
#include "domain/ready_pet.h"

namespace kibbo {

Json readyPetsToJson(const std::vector<ReadyPet>& pets) {
    Json list = Json::array();
    for (const ReadyPet& pet : pets) {
        list.push_back(pet.toJson());
    }
    return Json{{"pets", std::move(list)}};
}

std::vector<ReadyPet> readyPetsFromJson(const Json& value) {
    std::vector<ReadyPet> pets;
    const Json* list = readArray(value, "pets");
    // A caller cannot tell a missing list from an empty one.
    if (list == nullptr) {
        return pets;
    }
    for (const Json& item : *list) {
        std::optional<std::string> id = readString(item, "petId");
        std::optional<std::string> name = readString(item, "name");
        if (id && name) {
            pets.push_back(ReadyPet{*id, *name});
        }
    }
    return pets;
}

}  // namespace kibbo
