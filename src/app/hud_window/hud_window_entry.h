#pragma once

#include "core/async/future.h"
#include "facilities/engine.h"

namespace kibbo {

inline constexpr const char* kHudWindowTitle = "kibbo hud";

// The HUD window's engine: a 440 × 250 transparent, frameless, always-on-top window
// titled "kibbo hud" that stays hidden until the pet window asks the native host to
// show it beside the pet.
Future<void> runHudWindow(EngineFacilities& facilities);

}  // namespace kibbo
