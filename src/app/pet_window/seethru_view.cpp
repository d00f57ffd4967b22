#include "app/pet_window/seethru_view.h"

#include <map>
#include <optional>
#include <utility>

namespace kibbo {

namespace {

// The newest view of each surface: only it may clear the surface when it goes. Every
// engine runs on the one loop thread, so no lock.
std::map<const ClipSurface*, const SeethruView*>& ownerOf() {
    static std::map<const ClipSurface*, const SeethruView*> owners;
    return owners;
}

}  // namespace

SeethruView::SeethruView(ClipSurface& surface, std::shared_ptr<SeethruController> controller)
    : _surface(surface), _controller(std::move(controller)) {
    ownerOf()[&_surface] = this;
    _surface.showTexture(_controller ? std::optional(_controller->textureId()) : std::nullopt);
}

SeethruView::~SeethruView() {
    auto& owners = ownerOf();
    auto it = owners.find(&_surface);
    if (it == owners.end() || it->second != this) {
        return;  // a newer view shows its own texture
    }
    owners.erase(it);
    _surface.showTexture(std::nullopt);
}

Future<bool> SeethruView::opaqueAt(double u, double v) const {
    if (!_controller) {
        return readyFuture(false);
    }
    return _controller->opaqueAt(u, v);
}

}  // namespace kibbo
