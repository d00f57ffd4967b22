#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "seethru/pixel_buffer.h"

namespace seethru {

// Something the texture registry can pull frames from.
class TextureSource {
  public:
    virtual ~TextureSource() = default;
    // The current frame as a canvas-sized BGRA premultiplied buffer, or null (the texture
    // then keeps its previous content). Called on the registry's rendering thread.
    virtual PixelBufferRef copyPixelBuffer() = 0;

    // For a registry that keeps frames it pulled, to show one again without pulling it:
    // the frameIndex of the buffer copyPixelBuffer would hand out now, or none when the
    // source cannot say (the registry then always pulls). Any thread.
    virtual std::optional<std::uint32_t> currentFrameIndex() const { return std::nullopt; }
    // Says that the registry shows frame `index` from pixels it kept from an earlier
    // copyPixelBuffer, so that the source follows as if it had handed the frame out again.
    // False when it cannot; the registry then pulls. Called on the registry's thread.
    virtual bool showKeptFrame(std::uint32_t /*index*/) { return false; }
    // Whether the frames will come round again (a looping clip): a registry that keeps
    // frames may then keep them from the first round on. Any thread.
    virtual bool loops() const { return false; }
};

// The UI toolkit's texture registry, implemented by the platform layer.
class TextureRegistry {
  public:
    virtual ~TextureRegistry() = default;
    // Registers `source` and returns its texture id. The registry holds the source weakly:
    // its owner decides its lifetime, and must unregister it before dropping it.
    virtual std::int64_t registerTexture(std::weak_ptr<TextureSource> source) = 0;
    // Says that texture `id` has a new frame; the registry pulls it later with
    // copyPixelBuffer on its own thread. Callable from any thread, and must not call back
    // into the source before returning.
    virtual void markFrameAvailable(std::int64_t id) = 0;
    // Forgets texture `id`; no copyPixelBuffer call for it starts afterwards.
    virtual void unregisterTexture(std::int64_t id) = 0;
};

}  // namespace seethru
