#include "platform/qt_views.h"

#include "ui/clip_view.h"
#include "ui/hud_panel.h"
#include "ui/placeholder_views.h"

namespace kibbo {

void QtViews::mountPetWindow() {
    _window.setContent(new ui::ClipView(_clipSurface));
}

void QtViews::mountHudWindow(HudScreen& screen) {
    _window.setContent(new ui::HudPanel(screen));
}

// The library's screens take the model once they are built; until then a placeholder.
void QtViews::mountLibraryWindow(MainWindowModel& /*model*/) {
    _window.setContent(new ui::LibraryPlaceholderView());
}

}  // namespace kibbo
