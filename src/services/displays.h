#pragma once

#include "core/async/future.h"
#include "facilities/displays.h"
#include "facilities/geometry.h"

#include <optional>

namespace kibbo {

// The work area (the visible frame, without panels and docks) of the first display,
// in the facility's order, that holds the centre of `rect` (left and top edges in,
// right and bottom edges out); the primary display's when none holds it. A display
// without a visible size counts with its full size. Null when the displays cannot
// be read: the failure is logged as "work area unavailable: <error>" under
// "kibbo.displays". Loop thread; `displays` must outlive the call.
Future<std::optional<Rect>> displayWorkArea(Displays& displays, Rect rect);

}  // namespace kibbo
