/*
 * Reads catalog entries from JSON and writes them back. PaidCharacter::fromJson rejects an entry
 * whose code, name or species is unusable but lets the optional fields fall back to empty values.
 * paidCatalogFrom applies it to each item and keeps those that read, so one bad entry does not
 * cost the rest.
 */
#include "domain/paid_character.h"

#include <algorithm>

namespace kibbo {
namespace {

// The explicit empty check is needed because all_of is true for an empty range. Uppercase letters
// and hyphens are refused.
bool isCode(std::string_view code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Items that are not strings are skipped one by one: [\"a\", 3, \"b\"] gives a, b.
std::vector<std::string> textItems(const Json& json, std::string_view key) {
    std::vector<std::string> out;
    if (const Json* list = readArray(json, key)) {
        for (const Json& item : *list) {
            if (item.is_string()) {
                out.push_back(item.get<std::string>());
            }
        }
    }
    return out;
}

// A voice needs both texts; an item with only one of them is dropped and the others keep their
// order.
std::vector<PetVoice> voicesOf(const Json& json) {
    std::vector<PetVoice> out;
    if (const Json* list = readArray(json, "voices")) {
        for (const Json& item : *list) {
            std::optional<std::string> id = readString(item, "id");
            std::optional<std::string> name = readString(item, "name");
            if (id && name) {
                out.push_back(PetVoice{std::move(*id), std::move(*name)});
            }
        }
    }
    return out;
}

}  // namespace

std::optional<PaidCharacter> PaidCharacter::fromJson(const Json& json) {
    std::optional<std::string> code = readString(json, "code");
    std::optional<std::string> name = readString(json, "name");
    std::optional<std::string> speciesName = readString(json, "species");
    std::optional<Species> species = speciesName ? speciesNamed(*speciesName) : std::nullopt;
    // The null tests must come before the dereferences they guard. Past this point code, name and
    // species all hold values.
    if (!code || !isCode(*code) || !name || isBlank(*name) || !species) {
        return std::nullopt;
    }
    PaidCharacter character;
    character.code = std::move(*code);
    character.name = std::move(*name);
    character.species = *species;
    character.blurb = readString(json, "blurb").value_or("");
    character.tags = textItems(json, "tags");
    character.voices = voicesOf(json);
    character.actions = textItems(json, "actions");
    // An empty text counts as no card, so toJson writes it back as null.
    if (std::optional<std::string> card = readString(json, "card_url"); card && !card->empty()) {
        character.cardUrl = std::move(*card);
    }
    return character;
}

Json PaidCharacter::toJson() const {
    const PaidCharacter& character = *this;
    Json voices = Json::array();
    for (const PetVoice& voice : character.voices) {
        // The braced pairs make a JSON object because each starts with a string.
        voices.push_back(Json{{"id", voice.id}, {"name", voice.name}});
    }
    return Json{
        {"code", character.code},
        {"name", character.name},
        {"species", std::string(nameOf(character.species))},
        {"blurb", character.blurb},
        {"tags", character.tags},
        {"voices", std::move(voices)},
        {"actions", character.actions},
        {"card_url", character.cardUrl ? Json(*character.cardUrl) : Json(nullptr)},
    };
}

std::vector<PaidCharacter> paidCatalogFrom(const Json& data) {
    std::vector<PaidCharacter> out;
    if (!data.is_array()) {
        return out;
    }
    for (const Json& item : data) {
        if (std::optional<PaidCharacter> character = PaidCharacter::fromJson(item)) {
            out.push_back(std::move(*character));
        }
    }
    return out;
}

// Starting from Json::array() makes an empty catalog an empty list rather than null.
Json paidCatalogToJson(const std::vector<PaidCharacter>& catalog) {
    Json list = Json::array();
    for (const PaidCharacter& character : catalog) {
        list.push_back(character.toJson());
    }
    return list;
}

}  // namespace kibbo
