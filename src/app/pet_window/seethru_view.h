#pragma once

#include "core/async/future.h"
#include "facilities/clip_surface.h"
#include "services/seethru_channel.h"

#include <memory>

namespace kibbo {

// Shows one clip's texture on a window's clip surface for as long as it lives. To
// switch clips, make the new view before dropping the old one: the newest view of a
// surface owns it, so the old one's destruction leaves the new texture on screen and
// the surface never shows nothing in between. A view made without a controller shows
// nothing. Must not outlive its surface; loop thread only.
class SeethruView {
  public:
    SeethruView(ClipSurface& surface, std::shared_ptr<SeethruController> controller);
    ~SeethruView();
    SeethruView(const SeethruView&) = delete;
    SeethruView& operator=(const SeethruView&) = delete;

    const std::shared_ptr<SeethruController>& controller() const { return _controller; }

    // Whether the clip is opaque near (u, v), fractions (0 to 1) of the view's width and
    // height; false without a controller.
    Future<bool> opaqueAt(double u, double v) const;

  private:
    ClipSurface& _surface;
    std::shared_ptr<SeethruController> _controller;
};

}  // namespace kibbo
