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
    _emit(Change::texture);
}

void QtClipSurface::setMirrored(bool mirrored) {
    if (mirrored == _mirrored) {
        return;
    }
    _mirrored = mirrored;
    _emit(Change::mirrored);
}

Future<void> QtClipSurface::nextFrameDrawn() {
    _waiting.emplace_back();
    Future<void> drawn = _waiting.back().future();
    _emit(Change::frameWanted);
    return drawn;
}

Subscription QtClipSurface::listen(std::function<void(Change)> listener) {
    const int number = _nextListener++;
    _listeners->emplace(number, std::move(listener));
    std::weak_ptr<std::map<int, std::function<void(Change)>>> weak = _listeners;
    return Subscription([weak, number] {
        if (auto listeners = weak.lock()) {
            listeners->erase(number);
        }
    });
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

void QtClipSurface::_emit(Change change) {
    const auto snapshot = *_listeners;  // a listener may unsubscribe
    for (const auto& [number, listener] : snapshot) {
        if (_listeners->contains(number)) {
            listener(change);
        }
    }
}

}  // namespace kibbo
