/*
 * Computes the pet window's frame after a size change and while the menu needs more room.
 */
#include "app/pet_window/pet_frames.h"

#include <algorithm>

namespace kibbo {

Rect resizedPet(Rect rect, PetSize size) {
    const double side = pixelsOf(size);
    // With x 100 and width 200 the centre is 200, so a side of 100 gives x 150.
    const double centreX = rect.x + rect.width / 2;
    return Rect{centreX - side / 2, rect.bottom() - side, side, side};
}

Rect menuRoomFor(Rect rect, std::optional<Rect> workArea) {
    if (rect.width >= kMenuRoom && rect.height >= kMenuRoom) {
        return rect;
    }
    double left = rect.x + rect.width / 2 - kMenuRoom / 2;
    double top = rect.y + rect.height / 2 - kMenuRoom / 2;
    if (workArea) {
        const Rect& a = *workArea;
        // The max() keeps the upper bound from falling below the lower, which std::clamp requires:
        // in an area 300 wide, right minus 360 lies 60 before the left edge.
        left = std::clamp(left, a.left(), std::max(a.left(), a.right() - kMenuRoom));
        top = std::clamp(top, a.top(), std::max(a.top(), a.bottom() - kMenuRoom));
    }
    return Rect{left, top, kMenuRoom, kMenuRoom};
}

}  // namespace kibbo
