#pragma once

// The clip surface of one engine's window: what the application asked it to show. The
// clip view (ui/clip_view.h) draws it and reports its paints back here. GUI thread only.

#include "core/listener_list.h"
#include "core/subscription.h"
#include "facilities/clip_surface.h"
#include "platform/qt_texture_registry.h"

#include <functional>
#include <memory>
#include <vector>

namespace kibbo {

class QtClipSurface final : public ClipSurface {
  public:
    enum class Change { texture, mirrored, frameWanted };

    explicit QtClipSurface(std::shared_ptr<QtTextureRegistry> registry);
    // Frame-drawn waits still open fail with BrokenPromise.
    ~QtClipSurface() override;
    QtClipSurface(const QtClipSurface&) = delete;
    QtClipSurface& operator=(const QtClipSurface&) = delete;

    void showTexture(std::optional<std::int64_t> textureId) override;
    void setMirrored(bool mirrored) override;
    // Also asks the view for a paint, so that a visible view answers soon even when no
    // new frame comes.
    Future<void> nextFrameDrawn() override;

    // The view's side.
    QtTextureRegistry& registry() const { return *_registry; }
    std::optional<std::int64_t> textureId() const { return _textureId; }
    bool mirrored() const { return _mirrored; }
    // `listener` runs synchronously after each change; the subscription may outlive this.
    [[nodiscard]] Subscription listen(std::function<void(Change)> listener) {
        return _listeners.add(std::move(listener));
    }
    // Around every paint of the view: the frame-drawn waits asked before a paint started
    // complete when it finishes.
    void paintStarted();
    void paintFinished();

  private:
    std::shared_ptr<QtTextureRegistry> _registry;
    std::optional<std::int64_t> _textureId;
    bool _mirrored = false;
    std::vector<Promise<void>> _waiting;   // asked since the last paint started
    std::vector<Promise<void>> _painting;  // complete when the paint under way finishes
    ListenerList<Change> _listeners;
};

}  // namespace kibbo
