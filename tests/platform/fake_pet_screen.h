#pragma once

#include "app/pet_window/pet_screen.h"

#include <optional>
#include <string>
#include <vector>

namespace kibbo::test {

// A pet screen whose values the test sets; it records the view's inputs and keeps the
// menu level the view handed over.
class FakePetScreen : public PetScreen {
  public:
    double petSide() const override { return side; }
    std::optional<Point> petOffset() const override { return offset; }
    std::optional<std::string> speech() const override { return speechText; }
    std::optional<std::string> failureText() const override { return failure; }
    Future<void> startDrag() override {
        inputs.push_back("drag");
        return readyFuture();
    }
    Future<void> openMenu(Point tap) override {
        inputs.push_back("menu " + std::to_string(int(tap.x)) + "," + std::to_string(int(tap.y)));
        return readyFuture();
    }
    void setMenuLevel(PetMenuLevel l) override { level = std::move(l); }

    // After changing the values: the view follows.
    void changed() { notifyListeners(); }

    double side = 200;
    std::optional<Point> offset;
    std::optional<std::string> speechText;
    std::optional<std::string> failure;
    std::vector<std::string> inputs;
    PetMenuLevel level;
};

}  // namespace kibbo::test
