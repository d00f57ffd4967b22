#pragma once

#include "core/async/future.h"
#include "facilities/engine.h"

namespace kibbo {

inline constexpr const char* kLibraryWindowTitle = "Tovali";

// The library window's engine: opens the window (1200 × 760, centred, at least
// 960 × 640, titled "Tovali"), shows and focuses it, and mounts its view. Closing the
// window hides it.
Future<void> runMainWindow(EngineFacilities& facilities);

}  // namespace kibbo
