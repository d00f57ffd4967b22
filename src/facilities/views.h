#pragma once

namespace kibbo {

class HudScreen;
class MainWindowModel;
class PetScreen;

// Puts a window's root view in place: each window role has its own. The views draw
// and forward input; everything they show comes from the objects of their engine.
class Views {
  public:
    virtual ~Views() = default;
    // The view reads `screen` and calls its inputs; `screen` outlives the view's events.
    virtual void mountPetWindow(PetScreen& screen) = 0;
    // The panel reads `screen` and calls its inputs. The engine's objects, `screen`
    // among them, go right before its window and views, with no event in between.
    virtual void mountHudWindow(HudScreen& screen) = 0;
    // The library's screens read `model` and call its actions; it outlives them.
    virtual void mountLibraryWindow(MainWindowModel& model) = 0;
};

}  // namespace kibbo
