#pragma once

#include "domain/pet_size.h"
#include "facilities/geometry.h"

#include <optional>

namespace kibbo {

// The side of the square the menu needs: a smaller window grows to it while the menu
// is open.
inline constexpr double kMenuRoom = 360;

// The square of `size` that stands on `rect`'s bottom edge, centred on its centre x:
// the pet keeps standing on the same line.
Rect resizedPet(Rect rect, PetSize size);

// `rect` when it is at least kMenuRoom on both sides; otherwise the kMenuRoom square
// centred on it, moved into `workArea` where one is given (its top-left corner first
// when the area is smaller than the square).
Rect menuRoomFor(Rect rect, std::optional<Rect> workArea);

}  // namespace kibbo
