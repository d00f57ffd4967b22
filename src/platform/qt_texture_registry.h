#pragma once

// One engine's texture registry: the media plug-in registers its clips here, their ticker
// threads say when a frame is ready, and the engine's clip view pulls and draws the frames
// on the GUI thread. Shared (std::shared_ptr) between the engine and the plug-in, whose
// ticker threads may hold it last: it may be destroyed on any thread.

#include "core/subscription.h"
#include "seethru/texture_registry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kibbo {

class QtTextureRegistry final : public seethru::TextureRegistry {
  public:
    // On the GUI thread, with the QCoreApplication alive: notifications go to its thread.
    QtTextureRegistry();
    ~QtTextureRegistry() override;
    QtTextureRegistry(const QtTextureRegistry&) = delete;
    QtTextureRegistry& operator=(const QtTextureRegistry&) = delete;

    // Ids count from 1 and are never reused. Any thread.
    std::int64_t registerTexture(std::weak_ptr<seethru::TextureSource> source) override;
    // Any thread; an id that is not registered is ignored. Marks that arrive while the
    // notification of an earlier one is still on its way are folded into it.
    void markFrameAvailable(std::int64_t id) override;
    // GUI thread, like every pull: no copyPixelBuffer of `id` starts afterwards.
    void unregisterTexture(std::int64_t id) override;

    // The rest is the views' side: GUI thread only.

    // The source of texture `id`, or null when it is not registered or already gone. Hold
    // it only for the pull.
    std::shared_ptr<seethru::TextureSource> source(std::int64_t id) const;
    // Calls `listener` on the GUI thread, later, whenever texture `id` may show something
    // new: a frame was marked, or the id was registered or unregistered. Several such
    // events before the call give one call. Any id, registered or not; the subscription may
    // outlive the registry.
    [[nodiscard]] Subscription onFrame(std::int64_t id, std::function<void()> listener);

  private:
    struct Core;
    std::shared_ptr<Core> _core;
};

}  // namespace kibbo
