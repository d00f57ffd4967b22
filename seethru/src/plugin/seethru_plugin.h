#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "clip/seethru_clip.h"
#include "core/async/future.h"
#include "core/async/loop.h"
#include "core/json.h"
#include "core/method_channel.h"
#include "prepare_queue/prepare_queue.h"
#include "prepare_queue/run_pet_matte_prepare.h"
#include "seethru/plugin_registration.h"
#include "seethru/texture_registry.h"

namespace seethru {

// The media plug-in's entry object: answers every call on "kibbo.seethru/methods", owns the
// open clips (one texture each) and the prepare queue.
//
// Threads: created, called and destroyed on one loop thread (the "main" thread); the loop
// that is current at creation must outlive teardown. Preparation outcomes come back from
// the queue's worker through that loop's post and are answered there. Clip tickers and the
// registry's rendering thread touch only the clips.
//
// Replies: values as the channel's table says; argument problems are "bad_args" errors
// and change nothing. After teardown every call fails with kibbo::ChannelUnavailable.
class SeethruPlugin final : public MediaPlugin {
  public:
    static constexpr const char* kChannel = "kibbo.seethru/methods";
    // The details of an "open_failed" reply for a file whose content is not a matte cache
    // file (null when it could not be read at all).
    static constexpr const char* kCorruptDetails = "corrupt";

    // Creates the plug-in on the current loop and installs it as the channel's handler on
    // the registrar's messenger (registerWithRegistrar, with the product's runner and clips).
    // The returned object owns that registration; destroying it (or teardown) ends it, and
    // calls still waiting then fail with ChannelUnavailable.
    static std::unique_ptr<SeethruPlugin> Register(
        PluginRegistrar& registrar,
        prepare_queue::PrepareQueue::Runner runner = &prepare_queue::RunPetMattePrepare,
        ClipOptions clipOptions = {});

    // Not registered anywhere: the caller routes calls to HandleMethodCall. Throws
    // std::logic_error when no loop is current, std::system_error when the prepare worker
    // cannot start.
    explicit SeethruPlugin(
        std::shared_ptr<TextureRegistry> textures,
        prepare_queue::PrepareQueue::Runner runner = &prepare_queue::RunPetMattePrepare,
        ClipOptions clipOptions = {});
    ~SeethruPlugin() override;
    SeethruPlugin(const SeethruPlugin&) = delete;
    SeethruPlugin& operator=(const SeethruPlugin&) = delete;

    // Answers one call. Ready at once except for "prepare", which completes when its job
    // has finished.
    kibbo::Future<kibbo::MethodReply> HandleMethodCall(kibbo::MethodCall call);

    // Ends the channel registration, drops every reply still owed to "prepare" (the running
    // job is waited for, its outcome is not sent; queued ones are cancelled unanswered),
    // then disposes every clip. Idempotent.
    void teardown() override;

  private:
    using Reply = kibbo::MethodReply;

    Reply _open(const kibbo::Json& args);
    Reply _play(const kibbo::Json& args);
    Reply _pause(const kibbo::Json& args);
    Reply _currentFrame(const kibbo::Json& args);
    Reply _opaqueAt(const kibbo::Json& args);
    Reply _dispose(const kibbo::Json& args);
    kibbo::Future<Reply> _prepare(const kibbo::Json& args);

    // The clip named by args["textureId"], or null with `error` set to the reply to send.
    SeethruClip* _clipFor(const kibbo::Json& args, Reply& error) const;
    // Stops the clip with that id and unregisters its texture; unknown ids are ignored.
    void _disposeClip(std::int64_t textureId);
    prepare_queue::PrepareQueue::Post _makePost() const;

    std::shared_ptr<TextureRegistry> _textures;
    // The only strong references: the registry holds the clips weakly.
    std::map<std::int64_t, std::shared_ptr<SeethruClip>> _clips;
    std::unique_ptr<prepare_queue::PrepareQueue> _queue;  // null once torn down
    // Shared with every task posted back to the loop; false from teardown on, so that no
    // outcome reaches a caller after it.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
    kibbo::Loop& _loop;  // where outcomes are answered
    ClipOptions _clipOptions;
    std::optional<kibbo::MethodChannel> _channel;  // set by Register
};

}  // namespace seethru
