#pragma once

// The multi-window facility: every window runs an engine of its own, in this process
// and on this thread's loop. The host creates engines (a window, its views, its texture
// registry and clip surface, its object keeper and its view of the process's facilities),
// starts their entry, and ends them when their window is destroyed.

#include "core/async/future.h"
#include "core/lifetime.h"
#include "core/window_channel.h"
#include "facilities/engine.h"
#include "facilities/views.h"
#include "platform/qt_window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace seethru {
class TextureRegistry;
}

namespace kibbo {

class QtClipSurface;

// What the host is given: the facilities every engine shares, and the window channels
// it keeps to itself.
struct ProcessFacilities : SharedFacilities {
    WindowChannelRegistry& windowChannels;
};

using EngineEntry = std::function<Future<void>(EngineFacilities&)>;
// Builds an engine's views over its window and clip surface; the widgets live above this
// library, so the process hands the host their factory.
using ViewsFactory = std::function<std::unique_ptr<Views>(QtWindow&, QtClipSurface&)>;

class QtEngineHost {
  public:
    // `exitProcess(code)` ends the process: called with 0 when the first window is
    // destroyed, with 1 when the first engine's entry fails.
    QtEngineHost(ProcessFacilities facilities, EngineEntry entry, ViewsFactory views,
                 std::function<void(int)> exitProcess);
    ~QtEngineHost();
    QtEngineHost(const QtEngineHost&) = delete;
    QtEngineHost& operator=(const QtEngineHost&) = delete;

    // Starts the first engine (its entry runs in the next turn of the loop).
    WindowId startFirst(std::string launchArgument);
    Future<WindowId> create(std::string launchArgument, bool hiddenAtLaunch);
    std::vector<WindowId> ids() const;
    QtWindow* window(const WindowId& id) const;
    // The live window whose title is `title` (the last created when several are).
    QtWindow* windowByTitle(const std::string& title) const;
    std::string launchArgumentOf(const WindowId& id) const;
    // The texture registry of window `id`'s engine, for the media plug-in to register its
    // clips with; null for an unknown id.
    std::shared_ptr<seethru::TextureRegistry> textureRegistry(const WindowId& id) const;

    // Ends every engine (their objects first), for an orderly process end.
    void endAll();

  private:
    struct Engine;
    Engine& _make(std::string launchArgument);
    void _start(Engine& engine);
    void _destroyed(const WindowId& id);

    ProcessFacilities _facilities;
    EngineEntry _entry;
    ViewsFactory _views;
    std::function<void(int)> _exitProcess;
    // Ids are decimal numbers counted up from 0: shorter first, then by their digits, is
    // the order the engines were created in.
    struct CreationOrder {
        bool operator()(const WindowId& a, const WindowId& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    int _nextId = 0;
    WindowId _firstId;
    std::map<WindowId, std::unique_ptr<Engine>, CreationOrder> _engines;
    Lifetime _lifetime;
};

}  // namespace kibbo
