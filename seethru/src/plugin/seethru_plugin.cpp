#include "plugin/seethru_plugin.h"

#include <cassert>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "frame_source/frame_source.h"
#include "seethru/pet_matte.h"

namespace seethru {

namespace {

using kibbo::Json;
using kibbo::MethodReply;

MethodReply BadArgs(std::string message) {
    return MethodReply::error("bad_args", std::move(message));
}

kibbo::Future<MethodReply> Ready(MethodReply reply) {
    return kibbo::readyFuture(std::move(reply));
}

// Integers and reals both count as numbers; booleans do not.
bool IsNumber(const Json* value) {
    return value != nullptr && value->is_number();
}

// A number as a 64-bit integer, a real truncated towards zero. Empty for anything else,
// and for a real that no 64-bit integer holds (NaN, infinities, beyond the range), where
// the conversion would be undefined.
std::optional<std::int64_t> TruncatedInt(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (std::optional<std::int64_t> i = kibbo::asInt(*value)) {
        return i;
    }
    if (std::optional<double> r = kibbo::asStrictReal(*value); r && *r >= -0x1p63 && *r < 0x1p63) {
        return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;
}

// "loop" is a boolean on the wire; a number reads as non-zero.
std::optional<bool> LoopFlag(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (std::optional<bool> b = kibbo::asBool(*value)) {
        return b;
    }
    if (std::optional<double> r = kibbo::asReal(*value)) {
        return *r != 0.0;
    }
    return std::nullopt;
}

// The edge is read as a 32-bit signed integer and handed on unsigned, so a negative edge
// reaches the pipeline as a huge one and fails its range check there. A number without
// an integer value is out of range too.
std::uint32_t EdgeOf(const Json* value) {
    std::optional<std::int64_t> edge = TruncatedInt(value);
    if (!edge) {
        return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(*edge));
}

}  // namespace

std::unique_ptr<MediaPlugin> registerWithRegistrar(PluginRegistrar& registrar) {
    return SeethruPlugin::Register(registrar);
}

std::unique_ptr<SeethruPlugin> SeethruPlugin::Register(PluginRegistrar& registrar,
                                                       prepare_queue::PrepareQueue::Runner runner,
                                                       ClipOptions clipOptions) {
    auto plugin = std::make_unique<SeethruPlugin>(registrar.textures, std::move(runner),
                                                  std::move(clipOptions));
    plugin->_channel.emplace(registrar.messenger, kChannel);
    // The registration ends with the plug-in (teardown), so the handler never outlives it.
    plugin->_channel->setMethodCallHandler([self = plugin.get()](kibbo::MethodCall call) {
        return self->HandleMethodCall(std::move(call));
    });
    return plugin;
}

SeethruPlugin::SeethruPlugin(std::shared_ptr<TextureRegistry> textures,
                             prepare_queue::PrepareQueue::Runner runner, ClipOptions clipOptions)
    : _textures(std::move(textures)),
      _loop(kibbo::Loop::current()),
      _clipOptions(std::move(clipOptions)) {
    assert(_textures != nullptr);
    // Made here, after _alive, which the post function shares.
    _queue = std::make_unique<prepare_queue::PrepareQueue>(std::move(runner), _makePost());
}

SeethruPlugin::~SeethruPlugin() {
    teardown();
}

prepare_queue::PrepareQueue::Post SeethruPlugin::_makePost() const {
    // Called on the worker (and by the queue's destructor); Loop::post is thread-safe. The
    // task runs on the loop thread and only while the plug-in has not been torn down; a
    // dropped task drops the reply it holds.
    return [loop = &_loop, alive = _alive](prepare_queue::PrepareQueue::Task task) {
        loop->post([alive, task = std::move(task)] {
            if (alive->load()) {
                task();
            }
        });
    };
}

kibbo::Future<MethodReply> SeethruPlugin::HandleMethodCall(kibbo::MethodCall call) {
    if (!_alive->load()) {
        return kibbo::failedFuture<MethodReply>(std::make_exception_ptr(
            kibbo::ChannelUnavailable("the seethru plug-in has been torn down")));
    }
    if (call.method == "abiVersion") {
        return Ready(MethodReply::success(pet_matte_abi_version()));
    }
    const Json& args = call.arguments;
    if (!args.is_object()) {
        return Ready(BadArgs("missing arguments"));
    }
    using Handler = MethodReply (SeethruPlugin::*)(const Json&);
    static constexpr std::pair<std::string_view, Handler> kMethods[] = {
        {"open", &SeethruPlugin::_open},         {"play", &SeethruPlugin::_play},
        {"pause", &SeethruPlugin::_pause},       {"currentFrame", &SeethruPlugin::_currentFrame},
        {"opaqueAt", &SeethruPlugin::_opaqueAt}, {"dispose", &SeethruPlugin::_dispose},
    };
    for (const auto& [name, handler] : kMethods) {
        if (call.method == name) {
            return Ready((this->*handler)(args));
        }
    }
    if (call.method == "prepare") {
        return _prepare(args);
    }
    return Ready(MethodReply::notImplemented());
}

MethodReply SeethruPlugin::_open(const Json& args) {
    std::optional<std::string> path = kibbo::readString(args, "path");
    if (!path) {
        return BadArgs("path must be a string");
    }
    frame_source::FrameSource source;
    pcmat::OpenFailure failure = pcmat::OpenFailure::unreadable;
    if (!source.Load(*path, &failure)) {
        // The details tell the owner of the cache that the file itself is broken (and can
        // be prepared again), not merely unreadable now.
        return MethodReply::error(
            "open_failed", "cannot read kibmat: " + *path,
            failure == pcmat::OpenFailure::corrupt ? Json(kCorruptDetails) : Json(nullptr));
    }
    auto clip = std::make_shared<SeethruClip>(std::move(source), _clipOptions);
    const std::int64_t id = _textures->registerTexture(clip);
    clip->StartTicker(_textures, id);
    const frame_source::FrameSource& loaded = clip->source();
    Json reply = Json::object();
    reply["textureId"] = id;
    reply["width"] = std::int64_t{loaded.canvasWidth()};
    reply["height"] = std::int64_t{loaded.canvasHeight()};
    reply["frameCount"] = std::int64_t{loaded.frameCount()};
    // The registry hands out fresh ids; a reused one would leave a ticker without an owner.
    assert(!_clips.contains(id));
    _clips[id] = std::move(clip);
    return MethodReply::success(std::move(reply));
}

SeethruClip* SeethruPlugin::_clipFor(const Json& args, MethodReply& error) const {
    const Json* id = kibbo::member(args, "textureId");
    if (!IsNumber(id)) {
        error = BadArgs("textureId must be an int");
        return nullptr;
    }
    std::optional<std::int64_t> key = TruncatedInt(id);
    auto it = key ? _clips.find(*key) : _clips.end();
    if (it == _clips.end()) {
        error = MethodReply::error("no_clip", "unknown textureId");
        return nullptr;
    }
    return it->second.get();
}

MethodReply SeethruPlugin::_play(const Json& args) {
    std::optional<bool> loop = LoopFlag(kibbo::member(args, "loop"));
    if (!loop) {
        return BadArgs("loop must be a bool");
    }
    MethodReply error;
    SeethruClip* clip = _clipFor(args, error);
    if (clip == nullptr) {
        return error;
    }
    clip->PlayLooping(*loop);
    return MethodReply::success();
}

MethodReply SeethruPlugin::_pause(const Json& args) {
    MethodReply error;
    SeethruClip* clip = _clipFor(args, error);
    if (clip == nullptr) {
        return error;
    }
    clip->Pause();
    return MethodReply::success();
}

MethodReply SeethruPlugin::_currentFrame(const Json& args) {
    MethodReply error;
    SeethruClip* clip = _clipFor(args, error);
    if (clip == nullptr) {
        return error;
    }
    return MethodReply::success(std::int64_t{clip->currentFrame()});
}

MethodReply SeethruPlugin::_opaqueAt(const Json& args) {
    // Hit tests come with every pointer move: no argument checks, and no clip is a miss.
    const double u = kibbo::readReal(args, "u").value_or(0.0);
    const double v = kibbo::readReal(args, "v").value_or(0.0);
    const double radius = kibbo::readReal(args, "radius").value_or(0.0);
    std::optional<std::int64_t> id = TruncatedInt(kibbo::member(args, "textureId"));
    auto it = id ? _clips.find(*id) : _clips.end();
    return MethodReply::success(it != _clips.end() && it->second->OpaqueAt(u, v, radius));
}

MethodReply SeethruPlugin::_dispose(const Json& args) {
    const Json* id = kibbo::member(args, "textureId");
    if (!IsNumber(id)) {
        return BadArgs("textureId must be an int");
    }
    if (std::optional<std::int64_t> key = TruncatedInt(id)) {
        _disposeClip(*key);
    }
    return MethodReply::success();
}

kibbo::Future<MethodReply> SeethruPlugin::_prepare(const Json& args) {
    std::optional<std::string> source = kibbo::readString(args, "source");
    std::optional<std::string> destination = kibbo::readString(args, "destination");
    const Json* edge = kibbo::member(args, "targetEdge");
    if (!source || !destination || !IsNumber(edge)) {
        return Ready(BadArgs("source, destination and targetEdge are required"));
    }
    // Completed by a task on the loop thread; dropped unanswered after teardown.
    kibbo::Promise<MethodReply> reply;
    _queue->Submit(*source, *destination, EdgeOf(edge), [reply](prepare_queue::Outcome outcome) {
        if (outcome.code == 0) {
            reply.complete(MethodReply::success(0));
        } else {
            reply.complete(
                MethodReply::error("prepare_failed", std::move(outcome.message), outcome.code));
        }
    });
    return reply.future();
}

void SeethruPlugin::_disposeClip(std::int64_t textureId) {
    auto it = _clips.find(textureId);
    if (it == _clips.end()) {
        return;
    }
    std::shared_ptr<SeethruClip> clip = std::move(it->second);
    _clips.erase(it);
    clip->Stop();
    _textures->unregisterTexture(textureId);
}

void SeethruPlugin::teardown() {
    // Callers still waiting learn at once that no answer comes.
    _channel.reset();
    _alive->store(false);
    // Waits for the running job; every outcome posted from here on is dropped.
    _queue.reset();
    while (!_clips.empty()) {
        _disposeClip(_clips.begin()->first);
    }
}

}  // namespace seethru
