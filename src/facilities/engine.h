#pragma once

// What one window engine's composition is given: its own window, views and object
// keeper, and the process-wide facilities. App code reaches platform facilities only
// through this, so tests hand it fakes.

#include "core/method_channel.h"
#include "facilities/clip_surface.h"
#include "facilities/displays.h"
#include "facilities/download_transport.h"
#include "facilities/hot_keys.h"
#include "facilities/http_transport.h"
#include "facilities/login_item.h"
#include "facilities/multi_window.h"
#include "facilities/photo_files.h"
#include "facilities/process_starter.h"
#include "facilities/quit_requests.h"
#include "facilities/tray.h"
#include "facilities/views.h"
#include "facilities/window.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kibbo {

// Owns the objects an engine's composition creates, for the life of the engine;
// destroys them in reverse order of keeping.
class EngineObjects {
  public:
    EngineObjects() = default;
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;
    ~EngineObjects() {
        while (!_objects.empty()) {
            _objects.pop_back();
        }
    }

    template <class T>
    T& keep(std::unique_ptr<T> object) {
        T& ref = *object;
        _objects.push_back(std::shared_ptr<void>(std::move(object)));
        return ref;
    }
    std::size_t size() const { return _objects.size(); }

  private:
    std::vector<std::shared_ptr<void>> _objects;
};

// The facilities one process shares between all its engines.
struct SharedFacilities {
    MethodChannelRegistry& methodChannels;
    Displays& displays;
    Tray& tray;
    HotKeys& hotKeys;
    LoginItem& loginItem;
    ProcessStarter& processes;
    QuitRequests& quitRequests;
    std::string executablePath;
    HttpTransport& http;           // the service's JSON requests
    DownloadTransport& downloads;  // package files and card pictures, streamed to disk
    HttpTransport& uploads;        // photo uploads: larger bodies, a longer time limit
    PhotoPicker& photoPicker;
    PhotoPreparer& photoPreparer;
};

// The shared ones, then this engine's own.
struct EngineFacilities : SharedFacilities {
    WindowFacility& window;
    MultiWindow& windows;
    Views& views;
    EngineObjects& objects;
    ClipSurface& clipSurface;  // what the pet window's view shows
};

}  // namespace kibbo
