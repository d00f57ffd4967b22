#pragma once

// The pet's right-click menu, two levels deep: what each level holds and which pick the
// user's choice makes. The view shows one level at a time (PetMenuLevel).

#include "core/async/future.h"
#include "domain/pet.h"
#include "domain/pet_size.h"
#include "facilities/geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kibbo {

// One entry of a level. First-level entries are plain labels; second-level ones have
// a check slot, marked or empty.
struct PetMenuItem {
    std::string identifier;  // e.g. "pet-menu-size-medium"
    std::string value;       // what the level yields when it is chosen
    std::string label;
    bool checkable = false;
    bool checked = false;
    friend bool operator==(const PetMenuItem&, const PetMenuItem&) = default;
};

// Shows a pop-up menu of `items` at `position` (window coordinates) and yields the
// chosen item's value, or none when the menu is dismissed.
using PetMenuLevel =
    std::function<Future<std::optional<std::string>>(Point position, std::vector<PetMenuItem>)>;

struct PetMenuOpenLibrary {
    friend bool operator==(const PetMenuOpenLibrary&, const PetMenuOpenLibrary&) = default;
};
struct PetMenuHide {
    friend bool operator==(const PetMenuHide&, const PetMenuHide&) = default;
};
struct PetMenuQuit {
    friend bool operator==(const PetMenuQuit&, const PetMenuQuit&) = default;
};
struct PetMenuSize {
    PetSize size;
    friend bool operator==(const PetMenuSize&, const PetMenuSize&) = default;
};
struct PetMenuVoice {
    std::optional<std::string> voice;  // none: muted
    friend bool operator==(const PetMenuVoice&, const PetMenuVoice&) = default;
};
struct PetMenuAction {
    std::string key;
    friend bool operator==(const PetMenuAction&, const PetMenuAction&) = default;
};
using PetMenuPick = std::variant<PetMenuOpenLibrary, PetMenuHide, PetMenuQuit, PetMenuSize,
                                 PetMenuVoice, PetMenuAction>;

// What the menu shows for the pet of the moment.
struct PetMenuContent {
    std::vector<std::string> actions;  // the current pet's action keys, in order
    std::optional<std::string> currentAction;
    PetSize size = PetSize::large;
    std::optional<std::string> currentVoice;  // none: muted or never chosen
    std::vector<PetVoice> voices;
};

// "动作" (with actions), "声音" (with voices), "大小", "隐藏", "打开宠物库", "退出".
std::vector<PetMenuItem> petMenuTopItems(const PetMenuContent& content);
// The second level under "actions", "voices" or "sizes".
std::vector<PetMenuItem> petMenuActionItems(const PetMenuContent& content);
std::vector<PetMenuItem> petMenuVoiceItems(const PetMenuContent& content);
std::vector<PetMenuItem> petMenuSizeItems(const PetMenuContent& content);

// Walks the user through the levels: the first, then the chosen group's at the same
// position unless `alive` says the view has ended. None when dismissed at any level.
// A level's failure propagates.
Future<std::optional<PetMenuPick>> showPetMenu(PetMenuLevel level, Point position,
                                               PetMenuContent content, std::function<bool()> alive);

}  // namespace kibbo
