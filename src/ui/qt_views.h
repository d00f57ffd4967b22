#pragma once

#include "facilities/views.h"
#include "platform/qt_clip_surface.h"
#include "platform/qt_window.h"

#include <memory>

namespace kibbo {

// Mounts each role's root view into its engine's window.
class QtViews final : public Views {
  public:
    // `clipSurface` is what the pet window's view shows; both must outlive the views.
    QtViews(QtWindow& window, QtClipSurface& clipSurface)
        : _window(window), _clipSurface(clipSurface) {}
    void mountPetWindow(PetScreen& screen) override;
    void mountHudWindow(HudScreen& screen) override;
    void mountLibraryWindow(MainWindowModel& model) override;

  private:
    QtWindow& _window;
    QtClipSurface& _clipSurface;
};

// The engine host's views factory.
std::unique_ptr<Views> makeQtViews(QtWindow& window, QtClipSurface& clipSurface);

}  // namespace kibbo
