#pragma once

// The plug-in on a virtual-time loop behind a real channel registry, with a texture
// registry and a prepare runner that record what they are asked. Replies are read back as
// short texts ("1", "null", "error bad_args|missing arguments|null") so that tables of
// calls compare in one line.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clip/ticker_pacing.h"
#include "core/async/manual_loop.h"
#include "core/method_channel.h"
#include "core/temp_dir.h"
#include "plugin/seethru_plugin.h"
#include "seethru/clip_fixtures.h"
#include "seethru/texture_registry.h"

namespace plugin_test {

using kibbo::Json;

// Only a bound against hanging on a reply that never comes; nothing is timed.
inline constexpr std::chrono::seconds kHangGuard{60};

// Textures get ids from 100 on. markFrameAvailable comes from ticker threads.
class FakeTextureRegistry final : public seethru::TextureRegistry {
  public:
    std::int64_t registerTexture(std::weak_ptr<seethru::TextureSource> source) override {
        std::lock_guard lock(_m);
        const std::int64_t id = _nextId++;
        _live[id] = std::move(source);
        _log.push_back("register " + std::to_string(id));
        return id;
    }
    void markFrameAvailable(std::int64_t id) override {
        {
            std::lock_guard lock(_m);
            ++_frames[id];
        }
        _changed.notify_all();
    }
    void unregisterTexture(std::int64_t id) override {
        std::lock_guard lock(_m);
        _live.erase(id);
        _log.push_back("unregister " + std::to_string(id));
    }

    // What the registry was asked, in order: "register 100", "unregister 100".
    std::vector<std::string> log() {
        std::lock_guard lock(_m);
        return _log;
    }
    std::set<std::int64_t> live() {
        std::lock_guard lock(_m);
        std::set<std::int64_t> ids;
        for (const auto& [id, source] : _live) {
            ids.insert(id);
        }
        return ids;
    }
    int frames(std::int64_t id) {
        std::lock_guard lock(_m);
        return _frames[id];
    }
    bool WaitForFrames(std::int64_t id, int count) {
        std::unique_lock lock(_m);
        return _changed.wait_for(lock, kHangGuard, [&] { return _frames[id] >= count; });
    }
    // Pulls texture `id`'s frame as the rendering thread would; false when there is none.
    bool Pull(std::int64_t id) {
        std::shared_ptr<seethru::TextureSource> source;
        {
            std::lock_guard lock(_m);
            auto it = _live.find(id);
            if (it != _live.end()) {
                source = it->second.lock();
            }
        }
        return source != nullptr && source->copyPixelBuffer() != nullptr;
    }

  private:
    std::mutex _m;
    std::condition_variable _changed;
    std::int64_t _nextId = 100;                                           // guarded by _m
    std::map<std::int64_t, std::weak_ptr<seethru::TextureSource>> _live;  // guarded by _m
    std::map<std::int64_t, int> _frames;                                  // guarded by _m
    std::vector<std::string> _log;                                        // guarded by _m
};

// Keeps every frame on show until the clip stops: a started run signals exactly one frame.
class HoldingPacer final : public seethru::TickerPacer {
  public:
    void WaitDelay(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::chrono::microseconds, const std::function<bool()>& stopping) override {
        cv.wait(lock, stopping);
    }
};

// Records runs as "destination<source:edge". A held destination's run waits until released;
// an outcome (or a text to throw) may be set per destination, else the run succeeds.
class FakeRunner {
  public:
    seethru::prepare_queue::Outcome Run(const std::string& source, const std::string& destination,
                                        std::uint32_t edge) {
        std::unique_lock lock(_m);
        _runs.push_back(destination + "<" + source + ":" + std::to_string(edge));
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_held.contains(destination); });
        if (auto it = _throws.find(destination); it != _throws.end()) {
            throw std::runtime_error(it->second);
        }
        auto it = _outcomes.find(destination);
        return it == _outcomes.end() ? seethru::prepare_queue::Outcome{} : it->second;
    }

    void Hold(const std::string& destination) {
        std::lock_guard lock(_m);
        _held.insert(destination);
    }
    void Release(const std::string& destination) {
        {
            std::lock_guard lock(_m);
            _held.erase(destination);
        }
        _changed.notify_all();
    }
    void Answer(const std::string& destination, seethru::prepare_queue::Outcome outcome) {
        std::lock_guard lock(_m);
        _outcomes[destination] = std::move(outcome);
    }
    void Throw(const std::string& destination, std::string what) {
        std::lock_guard lock(_m);
        _throws[destination] = std::move(what);
    }
    bool WaitForRuns(std::size_t count) {
        std::unique_lock lock(_m);
        return _changed.wait_for(lock, kHangGuard, [&] { return _runs.size() >= count; });
    }
    std::vector<std::string> runs() {
        std::lock_guard lock(_m);
        return _runs;
    }

  private:
    std::mutex _m;
    std::condition_variable _changed;
    std::vector<std::string> _runs;                                    // guarded by _m
    std::set<std::string> _held;                                       // guarded by _m
    std::map<std::string, seethru::prepare_queue::Outcome> _outcomes;  // guarded by _m
    std::map<std::string, std::string> _throws;                        // guarded by _m
};

// A settled call as text: the value's JSON, "error <code>|<message>|<details JSON>",
// "not implemented", "unavailable" (nobody answers, or the handler went away), or
// "failed <what>" for anything else. "pending" while not settled.
inline std::string Describe(const kibbo::Future<Json>& reply) {
    if (!reply.isReady()) {
        return "pending";
    }
    try {
        return reply.value().dump();
    } catch (const kibbo::MethodCallError& e) {
        return "error " + e.code() + "|" + e.message() + "|" + e.details().dump();
    } catch (const kibbo::MethodNotImplemented&) {
        return "not implemented";
    } catch (const kibbo::ChannelUnavailable&) {
        return "unavailable";
    } catch (const std::exception& e) {
        return std::string("failed ") + e.what();
    }
}

// Three frames on an 8 x 6 canvas. The hit mask has 2 x 2 cells sampled at pixels (0, 0),
// (4, 0), (0, 4) and (4, 4); frame 1 (seed 1) gives them alpha 11, 159, 171 and 63, so
// only the top-left cell is clear.
inline const std::vector<clip_fixtures::FrameSpec> kClipFrames = {
    {.x = 0, .y = 0, .width = 8, .height = 6, .duration = 100'000, .seed = 3},
    {.x = 0, .y = 0, .width = 8, .height = 6, .duration = 100'000, .seed = 1},
    {.x = 2, .y = 1, .width = 4, .height = 4, .duration = 0, .seed = 2},
};

class PluginTest : public testing::Test {
  protected:
    PluginTest() { plugin = Register(); }

    // The plug-in on `messenger`, with the fake runner (or `runner`) and held frames.
    std::unique_ptr<seethru::SeethruPlugin> Register(
        seethru::prepare_queue::PrepareQueue::Runner runner = nullptr) {
        seethru::PluginRegistrar registrar{messenger, textures};
        return seethru::SeethruPlugin::Register(registrar, runner ? std::move(runner) : FakeRun(),
                                                HeldFrames());
    }
    seethru::prepare_queue::PrepareQueue::Runner FakeRun() {
        return [r = &runner](const std::string& s, const std::string& d, std::uint32_t e) {
            return r->Run(s, d, e);
        };
    }
    static seethru::ClipOptions HeldFrames() {
        return seethru::ClipOptions{std::make_shared<HoldingPacer>(), {}};
    }

    kibbo::Future<Json> Send(const std::string& method, Json arguments = nullptr) {
        return messenger.invoke(seethru::SeethruPlugin::kChannel, method, std::move(arguments));
    }
    // A call answered at once.
    std::string Call(const std::string& method, Json arguments = nullptr) {
        kibbo::Future<Json> reply = Send(method, std::move(arguments));
        loop.flush();
        return Describe(reply);
    }
    // Runs the loop until `reply` settles; outcomes come from the prepare worker, in real
    // time.
    std::string Await(const kibbo::Future<Json>& reply) {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        loop.flush();
        while (!reply.isReady() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.flush();
        }
        return Describe(reply);
    }

    // Writes the three-frame clip and returns its path.
    std::string WriteClip(const std::string& name = "pet.kibmat") {
        const std::string path = dir / name;
        clip_fixtures::WriteClip(path, 8, 6, kClipFrames);
        return path;
    }
    // Opens `path` and returns the texture id (-1 on failure, with the test failed).
    std::int64_t Open(const std::string& path) {
        kibbo::Future<Json> reply = Send("open", {{"path", path}});
        loop.flush();
        EXPECT_TRUE(reply.isReady() && !reply.hasError()) << Describe(reply);
        if (!reply.isReady() || reply.hasError()) {
            return -1;
        }
        return kibbo::readInt(reply.value(), "textureId").value_or(-1);
    }

    // Destroyed in reverse: the plug-in first, the loop last.
    kibbo::ManualLoop loop;
    kibbo::MethodChannelRegistry messenger;
    std::shared_ptr<FakeTextureRegistry> textures = std::make_shared<FakeTextureRegistry>();
    FakeRunner runner;
    kibbo::test::TempDir dir;
    std::unique_ptr<seethru::SeethruPlugin> plugin;
};

}  // namespace plugin_test
