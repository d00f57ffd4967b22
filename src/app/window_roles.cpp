/*
 * Turns the launch argument into a role and runs the matching window's entry coroutine to its end.
 */
#include "app/window_roles.h"

#include "app/hud_window/hud_window_entry.h"
#include "app/main_window/main_window_entry.h"
#include "app/pet_window/run_pet_window.h"

namespace kibbo {

WindowRole roleOf(std::string_view launchArgument) {
    if (launchArgument == "main_window") {
        return WindowRole::library;
    }
    if (launchArgument == "hud_window") {
        return WindowRole::hud;
    }
    // There is no error for an unknown argument: even "Main_window", with its capital letter, ends
    // up here.
    return WindowRole::pet;
}

Future<void> runWindowEngine(EngineFacilities& facilities) {
    // The facilities are held by reference across the co_await, so they must outlive the returned
    // Future.
    switch (roleOf(facilities.windows.launchArgument())) {
        case WindowRole::library:
            co_await runMainWindow(facilities);
            co_return;
        case WindowRole::hud:
            co_await runHudWindow(facilities);
            co_return;
        case WindowRole::pet:
            co_await runPetWindow(facilities);
            co_return;
    }
}

}  // namespace kibbo
