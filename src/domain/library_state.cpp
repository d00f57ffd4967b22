/*
 * Keeps the adoption state as an immutable value and derives card statuses and pet lists from it.
 * adopted and preparing return changed copies, while toJson and fromJson carry the state through
 * JSON. Categories are driven by a table: rowOf indexes kCategories by enum value, the category
 * overloads of groupOf and labelOf read the row, and filterPets builds on speciesOf and groupOf.
 * Category, kCategories and kAllCategories must therefore keep the same order.
 */
#include "domain/library_state.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kibbo {
namespace {

Json idOrNull(const std::optional<std::string>& id) {
    return id ? Json(*id) : Json(nullptr);
}

// Absent or null is none; a string is itself; anything else is a type error.
bool readOptionalId(const Json& map, std::string_view key, std::optional<std::string>& out) {
    const Json* value = member(map, key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

// When an item is not a string, `out` still holds the ids read before it, so the caller must
// discard it on false. fromJson does so by dropping its half-filled state.
bool readIdList(const Json& map, std::string_view key, std::vector<std::string>& out) {
    const Json* value = member(map, key);
    out.clear();
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (!value->is_array()) {
        return false;
    }
    for (const Json& id : *value) {
        if (!id.is_string()) {
            return false;
        }
        out.push_back(id.get<std::string>());
    }
    return true;
}

// Returns the empty result so that fromJson can report and leave in one statement.
std::optional<LibraryState> typeError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return std::nullopt;
}

// A row without a species stands for its whole group; filterPets then compares groups instead of
// species.
struct CategoryRow {
    Category category;
    Group group;
    std::string_view label;
    std::optional<Species> species;
};

// In declaration order of Category.
constexpr std::array<CategoryRow, 8> kCategories = {{
    {Category::allPets, Group::pets, "全部", std::nullopt},
    {Category::dog, Group::pets, "狗狗", Species::dog},
    {Category::cat, Group::pets, "猫咪", Species::cat},
    {Category::other, Group::pets, "其他宠物", Species::other},
    {Category::allPeople, Group::people, "全部", std::nullopt},
    {Category::boy, Group::people, "男生", Species::boy},
    {Category::girl, Group::people, "女生", Species::girl},
    {Category::anime, Group::people, "二次元", Species::anime},
}};
// categoriesOf cuts this array after the fourth entry, so the pet categories must come first and
// number four. A new pet category moves that cut.
constexpr std::array<Category, 8> kAllCategories = {
    Category::allPets,   Category::dog, Category::cat,  Category::other,
    Category::allPeople, Category::boy, Category::girl, Category::anime,
};

// The enum value is the row index: Category::boy is 5 and finds the sixth row. A value outside the
// table makes at() throw std::out_of_range.
const CategoryRow& rowOf(Category category) {
    return kCategories.at(static_cast<std::size_t>(category));
}

void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

LibraryState::LibraryState(std::optional<std::string> currentPetId,
                           std::vector<std::string> adoptedPetIds,
                           std::optional<std::string> preparingPetId)
    : _currentPetId(std::move(currentPetId)),
      _adoptedPetIds(std::move(adoptedPetIds)),
      _preparingPetId(std::move(preparingPetId)) {}

bool LibraryState::isAdopted(std::string_view id) const {
    return std::find(_adoptedPetIds.begin(), _adoptedPetIds.end(), id) != _adoptedPetIds.end();
}

// Adopting a pet again only makes it current and keeps its place: with [a, b], adopting a leaves
// [a, b], while adopting c gives [a, b, c].
LibraryState LibraryState::adopted(const std::string& id) const {
    std::vector<std::string> ids = _adoptedPetIds;
    if (!isAdopted(id)) {
        ids.push_back(id);
    }
    return LibraryState(id, std::move(ids), std::nullopt);
}

LibraryState LibraryState::preparing(std::optional<std::string> id) const {
    return LibraryState(_currentPetId, _adoptedPetIds, std::move(id));
}

Json LibraryState::toJson() const {
    Json map = Json::object();
    map["currentPetId"] = idOrNull(_currentPetId);
    map["adoptedPetIds"] = _adoptedPetIds;
    map["preparingPetId"] = idOrNull(_preparingPetId);
    return map;
}

// Fields are filled in place and checked in a fixed order, so with several bad keys only the first
// is reported. A map without any of the keys reads as the default state.
std::optional<LibraryState> LibraryState::fromJson(const Json& map, std::string* error) {
    if (!map.is_object()) {
        return typeError(error, "library state must be a map");
    }
    LibraryState state;
    if (!readOptionalId(map, "currentPetId", state._currentPetId)) {
        return typeError(error, "currentPetId must be a string or null");
    }
    if (!readIdList(map, "adoptedPetIds", state._adoptedPetIds)) {
        return typeError(error, "adoptedPetIds must be a list of strings");
    }
    if (!readOptionalId(map, "preparingPetId", state._preparingPetId)) {
        return typeError(error, "preparingPetId must be a string or null");
    }
    return state;
}

// The default error handler of dump() throws on invalid UTF-8; `replace` writes U+FFFD for the bad
// bytes. With ensure_ascii false, valid non-ASCII text stays readable.
std::string LibraryState::toString() const {
    // A log line must never throw, whatever bytes an id holds.
    return "LibraryState(" + toJson().dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

// The order of the tests matters, as one pet can match several. The current pet is normally
// adopted too, so companion must be tested before switchable, and a current pet that is being
// prepared shows as preparing. An empty optional never equals `id`, so a state without a current
// pet gives no companion.
CardStatus cardStatusFor(bool complete, std::string_view id, const LibraryState& state) {
    if (!complete) {
        return CardStatus::missing;
    }
    if (state.preparingPetId() == id) {
        return CardStatus::preparing;
    }
    if (state.currentPetId() == id) {
        return CardStatus::companion;
    }
    if (state.isAdopted(id)) {
        return CardStatus::switchable;
    }
    return CardStatus::adoptable;
}

Group groupOf(Species species) {
    switch (species) {
        case Species::girl:
        case Species::boy:
        case Species::anime:
            return Group::people;
        default:
            return Group::pets;
    }
}

std::string_view labelOf(Group group) {
    return group == Group::pets ? "宠物" : "人物";
}

// The span views the static kAllCategories, so it stays valid after the call.
std::span<const Category> categoriesOf(Group group) {
    auto all = allCategories();
    return group == Group::pets ? all.subspan(0, 4) : all.subspan(4);
}

std::span<const Category> allCategories() {
    return kAllCategories;
}

Group groupOf(Category category) {
    return rowOf(category).group;
}

std::string_view labelOf(Category category) {
    return rowOf(category).label;
}

std::optional<Species> speciesOf(Category category) {
    return rowOf(category).species;
}

// Rows for whole groups hold no species and an empty optional matches no value, so \"全部\" is never
// returned here. Species::cat gives \"猫咪\".
std::string_view speciesLabel(Species species) {
    for (const CategoryRow& row : kCategories) {
        if (row.species == species) {
            return row.label;
        }
    }
    return {};  // every species has a category
}

// Each entry is dereferenced, so `pets` must hold no null pointer. Category::other keeps only pets
// of Species::other, while Category::allPets keeps the whole pets group.
std::vector<PetPtr> filterPets(const std::vector<PetPtr>& pets, Category category) {
    std::vector<PetPtr> kept;
    const std::optional<Species> species = speciesOf(category);
    for (const PetPtr& pet : pets) {
        if (species ? pet->species == *species : groupOf(pet->species) == groupOf(category)) {
            kept.push_back(pet);
        }
    }
    return kept;
}

// The outer loop runs over the ids, which is what gives adoption order. The inner loop does not
// stop at a match, so two pets sharing an id would both be listed.
std::vector<PetPtr> adoptedPets(const std::vector<PetPtr>& pets, const LibraryState& state) {
    std::vector<PetPtr> adopted;
    for (const std::string& id : state.adoptedPetIds()) {
        for (const PetPtr& pet : pets) {
            if (pet->id == id) {
                adopted.push_back(pet);
            }
        }
    }
    return adopted;
}

}  // namespace kibbo

std::size_t std::hash<kibbo::LibraryState>::operator()(
    const kibbo::LibraryState& state) const noexcept {
    std::hash<std::optional<std::string>> hashId;
    // The list is hashed on its own from zero and then mixed in as one value. Mixing is order
    // dependent, so [a, b] and [b, a] normally differ, as they do under operator==.
    std::size_t adopted = 0;
    for (const std::string& id : state.adoptedPetIds()) {
        kibbo::hashCombine(adopted, std::hash<std::string>{}(id));
    }
    std::size_t seed = hashId(state.currentPetId());
    kibbo::hashCombine(seed, hashId(state.preparingPetId()));
    kibbo::hashCombine(seed, adopted);
    return seed;
}
