/*
 * Builds the root view for whichever role is mounted around the screen or model it is given, and
 * hands it to the one window as its content; the pet view also takes the clip surface.
 */
#include "ui/qt_views.h"

#include "ui/clip_view.h"
#include "ui/hud_panel.h"
#include "ui/library/main_window_view.h"
#include "ui/pet_window_view.h"

namespace kibbo {

void QtViews::mountPetWindow(PetScreen& screen) {
    _window.setContent(new ui::PetWindowView(_clipSurface, screen));
}

void QtViews::mountHudWindow(HudScreen& screen) {
    _window.setContent(new ui::HudPanel(screen));
}

void QtViews::mountLibraryWindow(MainWindowModel& model) {
    _window.setContent(new ui::MainWindowView(model));
}

std::unique_ptr<Views> makeQtViews(QtWindow& window, QtClipSurface& clipSurface) {
    return std::make_unique<QtViews>(window, clipSurface);
}

}  // namespace kibbo
