/*
 * Maps species, origins and facings to names, builds a pet's file paths, and holds the rules for
 * action keys and pet ids. The name tables serve both directions: nameOf indexes them by enum
 * value and memberNamed turns a position back into the enum, so their order must match the enum
 * values.
 */
#include "domain/pet.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kibbo {
namespace {

constexpr std::array<std::string_view, 6> kSpeciesNames = {"dog",  "cat", "other",
                                                           "girl", "boy", "anime"};
constexpr std::array<std::string_view, 3> kOriginNames = {"builtin", "custom", "paid"};

// Matches the whole name, case included: \"cat\" is at position 1 and becomes the Species with
// value 1, while \"Cat\" gives none.
template <typename Enum, std::size_t N>
std::optional<Enum> memberNamed(const std::array<std::string_view, N>& names,
                                std::string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return std::nullopt;
    }
    return static_cast<Enum>(it - names.begin());
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kActionLabels = {{
    {"stand", "待机"},
    {"walk", "走路"},
    {"run", "跑步"},
    {"sleep", "睡觉"},
    {"feed", "吃饭"},
    {"play", "玩耍"},
    {"spin", "转圈"},
    {"lick_paw", "舔爪子"},
    {"act_cute", "卖萌"},
    {"pet_head", "摸摸头"},
    {"act_coy", "撒娇"},
    {"dance", "跳舞"},
    {"talk", "说话"},
}};

}  // namespace

std::string_view nameOf(Species species) {
    return kSpeciesNames.at(static_cast<std::size_t>(species));
}

std::string_view nameOf(PetOrigin origin) {
    return kOriginNames.at(static_cast<std::size_t>(origin));
}

std::string_view nameOf(Facing facing) {
    return facing == Facing::left ? "left" : "right";
}

std::optional<Species> speciesNamed(std::string_view name) {
    return memberNamed<Species>(kSpeciesNames, name);
}

std::optional<PetOrigin> originNamed(std::string_view name) {
    return memberNamed<PetOrigin>(kOriginNames, name);
}

std::string Pet::coverFile() const {
    return dir + "/" + cover;
}

std::optional<std::string> Pet::cardFile() const {
    if (!card) {
        return std::nullopt;
    }
    return dir + "/" + *card;
}

// With dir \"pets/a\" and key \"walk\" this gives \"pets/a/walk.mp4\". It only builds the path and
// does not check that the file exists.
std::string Pet::actionFile(std::string_view key) const {
    std::string path = dir;
    path.append("/").append(key).append(".mp4");
    return path;
}

bool isLooping(std::string_view key) {
    return key == "stand" || key == "walk" || key == "sleep";
}

// A key without a label is returned as it is, so the result is empty only for an empty key.
std::string labelFor(std::string_view key) {
    for (const auto& [action, label] : kActionLabels) {
        if (action == key) {
            return std::string(label);
        }
    }
    return std::string(key);
}

// all_of accepts an empty range, so the empty id is refused separately. Underscores and uppercase
// letters are not allowed.
bool isValidPetId(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace kibbo
