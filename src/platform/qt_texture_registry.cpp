#include "platform/qt_texture_registry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "core/listener_list.h"

#include <cassert>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace kibbo {
namespace {

[[maybe_unused]] bool onGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// Shared with the queued notifications and the subscriptions, which hold it weakly: what
// arrives after the registry is gone finds nothing.
struct QtTextureRegistry::Core : std::enable_shared_from_this<Core> {
    std::mutex mutex;
    std::int64_t nextId = 1;                                                // guarded by mutex
    std::map<std::int64_t, std::weak_ptr<seethru::TextureSource>> sources;  // guarded by mutex
    std::set<std::int64_t> pending;  // guarded by mutex: ids whose notification is queued

    // GUI thread only. A list left empty is dropped when the next one is added.
    std::map<std::int64_t, ListenerList<>> listeners;

    // Queues one notification of `id` unless one is on its way. Called under `mutex`.
    void notifyLocked(std::int64_t id) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || !pending.insert(id).second) {
            return;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        QMetaObject::invokeMethod(
            app,
            [weak, id] {
                if (auto core = weak.lock()) {
                    core->deliver(id);
                }
            },
            Qt::QueuedConnection);
    }

    void deliver(std::int64_t id) {
        {
            std::lock_guard lock(mutex);
            pending.erase(id);
        }
        auto found = listeners.find(id);
        if (found != listeners.end()) {
            found->second.notify();
        }
    }
};

QtTextureRegistry::QtTextureRegistry() : _core(std::make_shared<Core>()) {
    assert(onGuiThread());
}

QtTextureRegistry::~QtTextureRegistry() = default;

std::int64_t QtTextureRegistry::registerTexture(std::weak_ptr<seethru::TextureSource> source) {
    std::lock_guard lock(_core->mutex);
    const std::int64_t id = _core->nextId++;
    _core->sources.emplace(id, std::move(source));
    _core->notifyLocked(id);
    return id;
}

void QtTextureRegistry::markFrameAvailable(std::int64_t id) {
    std::lock_guard lock(_core->mutex);
    if (_core->sources.contains(id)) {
        _core->notifyLocked(id);
    }
}

void QtTextureRegistry::unregisterTexture(std::int64_t id) {
    // Pulls run on the GUI thread too, so none is under way now.
    assert(onGuiThread());
    std::lock_guard lock(_core->mutex);
    if (_core->sources.erase(id) != 0) {
        _core->notifyLocked(id);
    }
}

std::shared_ptr<seethru::TextureSource> QtTextureRegistry::source(std::int64_t id) const {
    assert(onGuiThread());
    std::lock_guard lock(_core->mutex);
    auto found = _core->sources.find(id);
    return found == _core->sources.end() ? nullptr : found->second.lock();
}

Subscription QtTextureRegistry::onFrame(std::int64_t id, std::function<void()> listener) {
    assert(onGuiThread());
    std::erase_if(_core->listeners, [](const auto& entry) { return entry.second.empty(); });
    return _core->listeners[id].add(std::move(listener));
}

}  // namespace kibbo
