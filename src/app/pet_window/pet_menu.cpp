/*
 * Builds the two menu levels from a PetMenuContent and turns the chosen strings back into a typed
 * PetMenuPick. showPetMenu() drives it: the first level's value either names a group, whose items
 * are then shown, or goes to pickOfTop() as a final choice. The values written into the items are
 * the same strings the pickOf functions compare, so the two sides have to change together.
 */
#include "app/pet_window/pet_menu.h"

#include <utility>

namespace kibbo {
namespace {

// The identifier is derived from the value, so "sizes" becomes "pet-menu-sizes"; second-level
// items pass their own to check().
PetMenuItem plain(std::string value, std::string label) {
    return {"pet-menu-" + value, value, std::move(label), false, false};
}

PetMenuItem check(std::string identifier, std::string value, std::string label, bool marked) {
    return {std::move(identifier), std::move(value), std::move(label), true, marked};
}

std::optional<PetMenuPick> pickOfTop(const std::string& value) {
    if (value == "open") {
        return PetMenuOpenLibrary{};
    }
    if (value == "hide") {
        return PetMenuHide{};
    }
    if (value == "quit") {
        return PetMenuQuit{};
    }
    return std::nullopt;
}

// `group` is the value chosen on the first level and decides how `value` is read. An unknown size
// name gives no pick, while voice ids and action keys are passed on unchecked.
std::optional<PetMenuPick> pickOfSecond(const std::string& group, const std::string& value) {
    if (group == "sizes") {
        if (std::optional<PetSize> size = petSizeByName(value)) {
            return PetMenuSize{*size};
        }
        return std::nullopt;
    }
    if (group == "voices") {
        if (value == "off") {
            // An engaged pick holding no voice means mute, unlike an empty result, which means
            // nothing was chosen.
            return PetMenuVoice{std::nullopt};
        }
        return PetMenuVoice{value};
    }
    // Whatever is neither sizes nor voices counts as an action; showPetMenu() comes here only with
    // its three group names.
    return PetMenuAction{value};
}

}  // namespace

std::vector<PetMenuItem> petMenuTopItems(const PetMenuContent& content) {
    std::vector<PetMenuItem> items;
    // Groups that would open an empty action list or offer nothing but mute are left out.
    if (!content.actions.empty()) {
        items.push_back(plain("actions", "动作"));
    }
    if (!content.voices.empty()) {
        items.push_back(plain("voices", "声音"));
    }
    items.push_back(plain("sizes", "大小"));
    items.push_back(plain("hide", "隐藏"));
    items.push_back(plain("open", "打开宠物库"));
    items.push_back(plain("quit", "退出"));
    return items;
}

std::vector<PetMenuItem> petMenuActionItems(const PetMenuContent& content) {
    std::vector<PetMenuItem> items;
    for (const std::string& key : content.actions) {
        // Comparing with an empty currentAction is false for every key, so no action is marked
        // then.
        items.push_back(
            check("pet-menu-action-" + key, key, labelFor(key), key == content.currentAction));
    }
    return items;
}

std::vector<PetMenuItem> petMenuVoiceItems(const PetMenuContent& content) {
    std::vector<PetMenuItem> items;
    for (const PetVoice& voice : content.voices) {
        items.push_back(check("pet-menu-voice-" + voice.id, voice.id, voice.name,
                              voice.id == content.currentVoice));
    }
    // Marked only when no voice is set; a current voice that is absent from the list leaves the
    // whole level unmarked.
    items.push_back(check("pet-menu-voice-off", "off", "静音", !content.currentVoice));
    return items;
}

std::vector<PetMenuItem> petMenuSizeItems(const PetMenuContent& content) {
    std::vector<PetMenuItem> items;
    for (PetSize size : {PetSize::large, PetSize::medium, PetSize::small}) {
        const std::string name(nameOf(size));
        items.push_back(
            check("pet-menu-size-" + name, name, std::string(labelOf(size)), size == content.size));
    }
    return items;
}

// The arguments are taken by value because the coroutine still needs them after it has been
// suspended on a level.
Future<std::optional<PetMenuPick>> showPetMenu(PetMenuLevel level, Point position,
                                               PetMenuContent content,
                                               std::function<bool()> alive) {
    std::optional<std::string> group = co_await level(position, petMenuTopItems(content));
    if (!group) {
        co_return std::nullopt;
    }
    std::vector<PetMenuItem> second;
    if (*group == "actions") {
        second = petMenuActionItems(content);
    } else if (*group == "voices") {
        second = petMenuVoiceItems(content);
    } else if (*group == "sizes") {
        second = petMenuSizeItems(content);
    } else {
        co_return pickOfTop(*group);
    }
    // The view may have ended while the first level was open, so this is asked before `level` is
    // called again.
    if (!alive()) {
        co_return std::nullopt;
    }
    std::optional<std::string> value = co_await level(position, std::move(second));
    if (!value) {
        co_return std::nullopt;
    }
    co_return pickOfSecond(*group, *value);
}

}  // namespace kibbo
