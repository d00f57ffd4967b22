#pragma once

#include "core/async/future.h"
#include "facilities/geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace kibbo {

struct Display {
    std::string id;
    Rect frame;
    // The part of the frame windows may use (without panels and docks): the work area.
    Rect visibleFrame;
    double scaleFactor = 1;
    friend bool operator==(const Display&, const Display&) = default;
};

class Displays {
  public:
    virtual ~Displays() = default;
    // Every display; empty when the platform reports none.
    virtual Future<std::vector<Display>> allDisplays() = 0;
    // Fails with std::runtime_error when there is no display.
    virtual Future<Display> primaryDisplay() = 0;
    // The pointer on the desktop; fails with std::runtime_error when it cannot be read.
    virtual Future<Point> cursorPosition() = 0;
};

}  // namespace kibbo
