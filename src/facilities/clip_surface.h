#pragma once

#include "core/async/future.h"

#include <cstdint>
#include <optional>

namespace kibbo {

// The screen element of a window that shows one texture of its engine's texture
// registry, scaled to the window's size. The media plug-in registers the textures; the
// application only says which one to show.
class ClipSurface {
  public:
    virtual ~ClipSurface() = default;
    // Shows texture `textureId` from its next frame on; none shows nothing. An id the
    // registry does not know shows nothing until it is registered.
    virtual void showTexture(std::optional<std::int64_t> textureId) = 0;
    // Draws the texture flipped left to right (a pet walking the other way).
    virtual void setMirrored(bool mirrored) = 0;
    // Completes when the surface has finished drawing a frame that began after this call.
    // Never completes while nothing is drawn (a hidden window): callers bound the wait.
    virtual Future<void> nextFrameDrawn() = 0;
};

}  // namespace kibbo
