#pragma once

// The application's side of the media plug-in's channel ("kibbo.seethru/methods"): one
// controller per open clip, and the preparation of a green-screen clip into a matte
// cache file. Loop thread only.

#include "core/async/future.h"
#include "core/method_channel.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace kibbo {

inline constexpr const char* kSeethruChannel = "kibbo.seethru/methods";

// Whether `error` is the plug-in's "open_failed" for a matte cache file whose content is
// broken (details "corrupt"), as opposed to one it could not read at all.
bool isCorruptCacheFile(const std::exception_ptr& error);

// The plug-in answered with a value of the wrong shape (a map without an integer
// "textureId", a text where a number belongs ...). what() names the method and the key.
class SeethruReplyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One open clip of the plug-in, shown through texture `textureId()`. Made only by
// open(); the native clip lives until dispose(). Every call fails with the plug-in's
// MethodCallError (e.g. "no_clip" after dispose), with ChannelUnavailable when nobody
// answers, or with SeethruReplyError for a reply of the wrong type. A call already sent
// completes even when the controller goes away first.
class SeethruController {
  public:
    // How far from the point opaqueAt looks for an opaque pixel, as a fraction of the
    // canvas width: a pointer just beside the pet's outline still hits it.
    static constexpr double kHitRadius = 0.012;

    // Opens the matte cache file `path`. The reply must be a map with integer
    // "textureId", "width", "height" and "frameCount". A null reply fails with
    // MethodCallError("open_failed", path); an error reply fails with that error.
    static Future<std::shared_ptr<SeethruController>> open(MethodChannelRegistry& channels,
                                                           std::string path);

    SeethruController(const SeethruController&) = delete;
    SeethruController& operator=(const SeethruController&) = delete;

    std::int64_t textureId() const { return _textureId; }
    std::int64_t frameCount() const { return _frameCount; }

    // Starts playing from the current frame; `loop` false stops on the last frame.
    Future<void> play(bool loop);
    // Ends the native clip and its texture.
    Future<void> dispose();
    // The index of the frame on screen; a null reply reads as 0.
    Future<std::int64_t> currentFrame();
    // Whether the clip has an opaque pixel near (u, v), fractions (0 to 1) of the view's
    // width and height; a null reply reads as false.
    Future<bool> opaqueAt(double u, double v);

  private:
    SeethruController(MethodChannelRegistry& channels, std::int64_t textureId,
                      std::int64_t frameCount);
    static Future<std::shared_ptr<SeethruController>> _opened(MethodChannelRegistry* channels,
                                                              std::string path, Future<Json> reply);

    MethodChannel _channel;
    std::int64_t _textureId;
    std::int64_t _frameCount;
};

// Calls on the plug-in that belong to no clip.
class Seethru {
  public:
    Seethru() = delete;

    // The edge of the square canvas that prepared clips are scaled into.
    static constexpr std::int64_t kTargetEdge = 960;

    // Prepares the green-screen clip `source` into the matte cache file `destination`;
    // completes (with 0; a null reply reads as 0) when the file is written. Fails with
    // MethodCallError("prepare_failed", <reason>, <code>) when the preparation fails.
    static Future<std::int64_t> prepare(MethodChannelRegistry& channels, std::string destination,
                                        std::string source);
};

}  // namespace kibbo
