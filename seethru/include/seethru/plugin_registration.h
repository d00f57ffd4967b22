#pragma once

#include <memory>

#include "core/method_channel.h"
#include "seethru/texture_registry.h"

namespace seethru {

// What an engine hands its plug-ins.
struct PluginRegistrar {
    kibbo::MethodChannelRegistry& messenger;
    std::shared_ptr<TextureRegistry> textures;
};

// The media plug-in as its engine holds it: it answers on its channel until it is torn
// down or destroyed. Created, called and destroyed on one loop thread.
class MediaPlugin {
  public:
    virtual ~MediaPlugin() = default;
    // Ends the channel registration, drops the replies still owed and disposes every clip.
    // Idempotent; destruction does it too.
    virtual void teardown() = 0;
};

// Creates the media plug-in on the current loop, with the registrar's texture registry, and
// installs it as the handler of "kibbo.seethru/methods" on the registrar's messenger; the
// registration ends with the returned object. Throws std::logic_error when no loop is
// current, std::system_error when the prepare worker cannot start.
std::unique_ptr<MediaPlugin> registerWithRegistrar(PluginRegistrar& registrar);

}  // namespace seethru
