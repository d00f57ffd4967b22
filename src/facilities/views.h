#pragma once

namespace kibbo {

// Puts a window's root view in place: each window role has its own. The views draw
// and forward input; everything they show comes from the objects of their engine.
class Views {
  public:
    virtual ~Views() = default;
    virtual void mountPetWindow() = 0;
    virtual void mountHudWindow() = 0;
    virtual void mountLibraryWindow() = 0;
};

}  // namespace kibbo
