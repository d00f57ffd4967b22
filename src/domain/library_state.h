#pragma once

#include "core/json.h"
#include "domain/pet.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// Which pets the user has adopted, which one is on the desktop and which one is being
// prepared for a switch. An immutable value: every change makes a new one.
class LibraryState {
  public:
    // No current pet, nothing adopted, nothing preparing.
    LibraryState() = default;
    LibraryState(std::optional<std::string> currentPetId, std::vector<std::string> adoptedPetIds,
                 std::optional<std::string> preparingPetId = std::nullopt);

    // The companion, or none.
    const std::optional<std::string>& currentPetId() const { return _currentPetId; }
    // In adoption order, without repeats.
    const std::vector<std::string>& adoptedPetIds() const { return _adoptedPetIds; }
    // Never persisted.
    const std::optional<std::string>& preparingPetId() const { return _preparingPetId; }

    bool isAdopted(std::string_view id) const;
    // `id` becomes the companion and is adopted (appended unless already there); nothing
    // is preparing any more.
    LibraryState adopted(const std::string& id) const;
    // The same state with `id` preparing; none clears it.
    LibraryState preparing(std::optional<std::string> id) const;

    // {"currentPetId": string|null, "adoptedPetIds": [string], "preparingPetId": string|null}
    Json toJson() const;
    // The form above as received over a channel. Absent or null ids are none, an absent or
    // null list is empty; any other type is a type error: the result is empty and, when
    // `error` is given, it says which key, e.g. "adoptedPetIds must be a list of strings".
    static std::optional<LibraryState> fromJson(const Json& map, std::string* error = nullptr);

    // "LibraryState(" + the compact toJson() + ")", for log lines.
    std::string toString() const;

    // Equal ids, and equal adopted lists in the same order.
    friend bool operator==(const LibraryState&, const LibraryState&) = default;

  private:
    std::optional<std::string> _currentPetId;
    std::vector<std::string> _adoptedPetIds;
    std::optional<std::string> _preparingPetId;
};

// The status of one pet card in the library window.
enum class CardStatus { missing, preparing, companion, switchable, adoptable };

// First match wins: incomplete package, preparing, companion, adopted, not adopted.
CardStatus cardStatusFor(bool complete, std::string_view id, const LibraryState& state);

// girl, boy and anime are people; the other species are pets.
enum class Group { pets, people };
// The filter of the library window's pet grid, in the order the window shows them.
enum class Category { allPets, dog, cat, other, allPeople, boy, girl, anime };

Group groupOf(Species species);
std::string_view labelOf(Group group);  // "宠物", "人物"
// The group's categories in declaration order; the first one stands for the whole group
// and is the group's default.
std::span<const Category> categoriesOf(Group group);

std::span<const Category> allCategories();
Group groupOf(Category category);
std::string_view labelOf(Category category);
// The one species of the category, or none for a whole group.
std::optional<Species> speciesOf(Category category);
// The label of the category of that species.
std::string_view speciesLabel(Species species);

// The pets of the category, in the given order.
std::vector<PetPtr> filterPets(const std::vector<PetPtr>& pets, Category category);
// The adopted pets in adoption order; ids without a pet contribute nothing.
std::vector<PetPtr> adoptedPets(const std::vector<PetPtr>& pets, const LibraryState& state);

}  // namespace kibbo

// Consistent with operator==: the adopted ids count in order.
template <>
struct std::hash<kibbo::LibraryState> {
    std::size_t operator()(const kibbo::LibraryState& state) const noexcept;
};
