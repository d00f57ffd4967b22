#pragma once

#include "facilities/views.h"
#include "platform/qt_window.h"

namespace kibbo {

// Mounts each role's root view into its engine's window.
class QtViews final : public Views {
  public:
    explicit QtViews(QtWindow& window) : _window(window) {}
    void mountPetWindow() override;
    void mountHudWindow() override;
    void mountLibraryWindow() override;

  private:
    QtWindow& _window;
};

}  // namespace kibbo
