#include "app/main_window/main_window_entry.h"

#include "core/async/unawaited.h"

#include <memory>

namespace kibbo {
namespace {

Future<void> readyToShow(WindowFacility& window) {
    // Prevent close first, so a close request reaches the window's listener.
    co_await window.setPreventClose(true);
    co_await window.show();
    co_await window.focus();
}

// The window's close request hides it: the library window lives as long as the
// process. (The model's visibility and the close policy join here.)
class CloseToHide {
  public:
    explicit CloseToHide(WindowFacility& window)
        : _subscription(window.listen([&window](WindowEvent event) {
              if (event == WindowEvent::close) {
                  unawaited(window.hide(), "kibbo.library", "hiding the library failed: ");
              }
          })) {}

  private:
    Subscription _subscription;
};

}  // namespace

Future<void> runMainWindow(EngineFacilities& f) {
    // 1. The window.
    co_await f.window.initialise();
    WindowOptions options;
    options.size = Size{1200, 760};
    options.centred = true;
    options.minimumSize = Size{960, 640};
    options.title = kLibraryWindowTitle;
    co_await f.window.waitUntilReadyToShow(options,
                                           [&window = f.window] { return readyToShow(window); });

    // 2. to 8.: the API client, pet library, library channel and bridge, custom-order
    // and catalog services, the card-image download transport and the model.

    // 9. Close hides the window.
    f.objects.keep(std::make_unique<CloseToHide>(f.window));

    // 10. The view; the model's start() follows it.
    f.views.mountLibraryWindow();
}

}  // namespace kibbo
