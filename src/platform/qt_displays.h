#pragma once

#include "facilities/displays.h"

namespace kibbo {

// Displays from Qt's screens; the work area follows the window manager's.
class QtDisplays final : public Displays {
  public:
    Future<std::vector<Display>> allDisplays() override;
    Future<Display> primaryDisplay() override;
    Future<Point> cursorPosition() override;
};

}  // namespace kibbo
