#include "platform/qt_clip_surface.h"

#include <utility>

namespace kibbo {

QtClipSurface::QtClipSurface(std::shared_ptr<QtTextureRegistry> registry)
    : _registry(std::move(registry)) {}

QtClipSurface::~QtClipSurface() = default;

void QtClipSurface::showTexture(std::optional<std::int64_t> textureId) {
    if (textureId == _textureId) {
        return;
    }
    _textureId = textureId;
    _listeners.notify(Change::texture);
}

void QtClipSurface::setMirrored(bool mirrored) {
    if (mirrored == _mirrored) {
        return;
    }
    _mirrored = mirrored;
    _listeners.notify(Change::mirrored);
}

Future<void> QtClipSurface::nextFrameDrawn() {
    _waiting.emplace_back();
    Future<void> drawn = _waiting.back().future();
    _listeners.notify(Change::frameWanted);
    return drawn;
}

void QtClipSurface::paintStarted() {
    // Waits asked during this paint wait for the next one.
    _painting.insert(_painting.end(), std::make_move_iterator(_waiting.begin()),
                     std::make_move_iterator(_waiting.end()));
    _waiting.clear();
}

void QtClipSurface::paintFinished() {
    // Completing only queues the waiters' continuations on the loop: nothing runs inside
    // the paint.
    auto done = std::exchange(_painting, {});
    for (const Promise<void>& promise : done) {
        promise.complete();
    }
}

}  // namespace kibbo
