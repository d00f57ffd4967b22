#pragma once

#include "core/async/future.h"
#include "facilities/engine.h"

#include <string_view>

namespace kibbo {

enum class WindowRole { pet, library, hud };

// The role of a window's launch argument, compared exactly: "main_window" is the
// library window, "hud_window" the HUD window, anything else (the first window's
// empty argument included) the pet window.
WindowRole roleOf(std::string_view launchArgument);

// Every engine's entry: reads the engine's launch argument and runs only that role's
// entry (runPetWindow, runMainWindow or runHudWindow).
Future<void> runWindowEngine(EngineFacilities& facilities);

}  // namespace kibbo
