/*
 * Checks the client side of the seethru method channel: which method names and arguments go out,
 * and how replies come back as values or errors. A fake plug-in on the same registry answers from
 * a table and records what it was asked. Tests fill the table, call SeethruController or
 * Seethru::prepare, and pass the future to outcome(), which drains the loop and turns any ending
 * into one line of text. That lets value, void and failure cases share the same tables.
 */
#include "services/seethru_channel.h"

#include "core/async/manual_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// The plug-in's side, answering each method from a table and recording the calls.
class FakePlugin {
  public:
    // The handler keeps a pointer to this object, so the plug-in must stay where it was built. A
    // method without a table entry is answered as not implemented, which is also how a real
    // plug-in would turn down a name it does not know.
    explicit FakePlugin(MethodChannelRegistry& channels) : _channel(channels, kSeethruChannel) {
        _channel.setMethodCallHandler([this](MethodCall call) {
            calls.push_back(call);
            auto it = replies.find(call.method);
            return readyFuture(it != replies.end() ? it->second : MethodReply::notImplemented());
        });
    }
    std::vector<MethodCall> calls;
    std::map<std::string, MethodReply> replies;

  private:
    // Declared last so that it is destroyed first, while the call list and reply table its handler
    // uses still exist.
    MethodChannel _channel;
};

// A complete reply to "open". The tables below derive their broken replies from it by changing one
// key at a time.
const Json kOpened{{"textureId", 7}, {"width", 960}, {"height", 960}, {"frameCount", 48}};

class SeethruChannelTest : public testing::Test {
  protected:
    // What a call ended with, as one line: "= <value>" or the failure.
    template <class T>
    std::string outcome(Future<T> f) {
        // A reply arrives through the loop, so it is drained before the future is looked at. A
        // call that got no answer shows as "pending" instead of blocking.
        loop.runUntilIdle();
        if (!f.isReady()) {
            return "pending";
        }
        try {
            // Future<void> has no value to print, so the branch is chosen at compile time; a value
            // goes through Json, which makes true read "= true" and a vector read "= [7,48]".
            if constexpr (!std::is_constructible_v<Json, T>) {
                f.value();
                return "done";
            } else {
                return "= " + Json(f.value()).dump();
            }
        } catch (const MethodCallError& e) {
            // The two specific error types are caught before std::exception, which would otherwise
            // take them if they derive from it and lose the code and details.
            return "MethodCallError " + e.code() + " | " + e.message() + " | " + e.details().dump();
        } catch (const SeethruReplyError&) {
            return "SeethruReplyError";
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
    }

    // Gives a controller for texture 7 with 48 frames. It also leaves an "open" entry at the head
    // of plugin.calls, which tests comparing the recorded calls must count in.
    std::shared_ptr<SeethruController> opened() {
        plugin.replies["open"] = MethodReply::success(kOpened);
        auto f = SeethruController::open(channels, "/cache/a.kibmat");
        loop.runUntilIdle();
        return f.value();
    }

    ManualLoop loop;
    // The registry comes before the plug-in, which registers on it when constructed and must be
    // gone before the registry is.
    MethodChannelRegistry channels;
    FakePlugin plugin{channels};
};

TEST_F(SeethruChannelTest, CallsCarryTheirArgumentsUnderTheChannelsKeys) {
    for (auto m : {"play", "dispose"}) {
        plugin.replies[m] = MethodReply::success();
    }
    plugin.replies["currentFrame"] = MethodReply::success(3);
    plugin.replies["opaqueAt"] = MethodReply::success(true);
    plugin.replies["prepare"] = MethodReply::success(0);
    auto clip = opened();
    EXPECT_EQ(clip->textureId(), 7);
    EXPECT_EQ(clip->frameCount(), 48);

    EXPECT_EQ(outcome(clip->play(false)), "done");
    EXPECT_EQ(outcome(clip->currentFrame()), "= 3");
    EXPECT_EQ(outcome(clip->opaqueAt(0.25, 1.0)), "= true");
    EXPECT_EQ(outcome(clip->dispose()), "done");
    // The destination is passed first and the source second, while the message lists the source
    // first, so swapped arguments would show in the comparison below.
    EXPECT_EQ(outcome(Seethru::prepare(channels, "/cache/k.tmp", "/pets/a/idle.mp4")), "= 0");

    std::vector<std::string> sent;
    for (const auto& c : plugin.calls) {
        sent.push_back(c.method + " " + c.arguments.dump());
    }
    // The radius of 0.012 and the target edge of 960 are not passed by this test, so they are the
    // defaults of the calls. Keys are compared in the order they were added, and 1.0 keeps its
    // decimal point because it is sent as a real number.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"(open {"path":"/cache/a.kibmat"})",
                        R"(play {"textureId":7,"loop":false})",
                        R"(currentFrame {"textureId":7})",
                        R"(opaqueAt {"textureId":7,"u":0.25,"v":1.0,"radius":0.012})",
                        R"(dispose {"textureId":7})",
                        R"(prepare {"source":"/pets/a/idle.mp4","destination":"/cache/k.tmp",)"
                        R"("targetEdge":960})",
                    }));
}

struct OpenRow {
    const char* name;
    MethodReply reply;
    std::string expected;  // outcome of open: "= [textureId, frameCount]" or the failure
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SeethruOpen : public SeethruChannelTest, public testing::WithParamInterface<OpenRow> {};

TEST_P(SeethruOpen, ReadsTheReplyMap) {
    plugin.replies["open"] = GetParam().reply;
    // Reduces the controller to two numbers that outcome() can print; a failed open passes through
    // co_await unchanged. The future is a parameter and not a capture because parameters live in
    // the coroutine's own frame, while captures would be gone with the temporary lambda after the
    // first suspension.
    Future<std::vector<std::int64_t>> f =
        [](Future<std::shared_ptr<SeethruController>> open) -> Future<std::vector<std::int64_t>> {
        auto clip = co_await open;
        co_return std::vector<std::int64_t>{clip->textureId(), clip->frameCount()};
    }(SeethruController::open(channels, "/cache/a.kibmat"));
    EXPECT_EQ(outcome(f), GetParam().expected);
}

// Works on a copy, so kOpened stays whole for the other rows. A key that exists is overwritten.
Json openedWith(const char* key, Json value) {
    Json reply = kOpened;
    reply[key] = std::move(value);
    return reply;
}

Json openedWithout(const char* key) {
    Json reply = kOpened;
    reply.erase(key);
    return reply;
}

// A null reply counts as a failed open and carries the path as its message, while a map with a
// missing or mistyped entry is a reply error. Numbers must be integers: 960.0 is refused for the
// width. The large id is 2 to the power 40, 1099511627776, which would be cut short in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Replies, SeethruOpen,
    testing::Values(
        OpenRow{"map", MethodReply::success(kOpened), "= [7,48]"},
        OpenRow{"largeTextureId", MethodReply::success(openedWith("textureId", 1LL << 40)),
                "= [1099511627776,48]"},
        OpenRow{"null", MethodReply::success(),
                "MethodCallError open_failed | /cache/a.kibmat | null"},
        OpenRow{"openFailed",
                MethodReply::error("open_failed", "cannot read kibmat: /cache/a.kibmat"),
                "MethodCallError open_failed | cannot read kibmat: /cache/a.kibmat | null"},
        OpenRow{"badArgs", MethodReply::error("bad_args", "path must be a string"),
                "MethodCallError bad_args | path must be a string | null"},
        OpenRow{"noFrameCount", MethodReply::success(openedWithout("frameCount")),
                "SeethruReplyError"},
        OpenRow{"noHeight", MethodReply::success(openedWithout("height")), "SeethruReplyError"},
        OpenRow{"realWidth", MethodReply::success(openedWith("width", 960.0)), "SeethruReplyError"},
        OpenRow{"textTextureId", MethodReply::success(openedWith("textureId", "7")),
                "SeethruReplyError"},
        OpenRow{"nullFrameCount", MethodReply::success(openedWith("frameCount", nullptr)),
                "SeethruReplyError"},
        OpenRow{"notAMap", MethodReply::success(Json::array({7, 960, 960, 48})),
                "SeethruReplyError"}),
    [](const testing::TestParamInfo<OpenRow>& info) { return info.param.name; });

TEST_F(SeethruChannelTest, WithoutThePluginOpenFailsAsUnavailable) {
    // A registry of its own, since the fixture's already has the fake plug-in on it.
    MethodChannelRegistry empty;
    EXPECT_EQ(outcome(SeethruController::open(empty, "/cache/a.kibmat")),
              "other: nobody answers on channel kibbo.seethru/methods");
}

struct ValueRow {
    const char* name;
    const char* method;
    MethodReply reply;
    std::string expected;
};

class SeethruValues : public SeethruChannelTest, public testing::WithParamInterface<ValueRow> {};

TEST_P(SeethruValues, ReadTheReplyOrPassTheErrorOn) {
    auto clip = opened();
    const ValueRow& row = GetParam();
    // Set after opened(), so the clip exists whatever the row answers. The method name picks the
    // call below, and a name not listed there ends in dispose().
    plugin.replies[row.method] = row.reply;
    const std::string method = row.method;
    std::string got;
    if (method == "currentFrame") {
        got = outcome(clip->currentFrame());
    } else if (method == "opaqueAt") {
        got = outcome(clip->opaqueAt(0.5, 0.5));
    } else if (method == "prepare") {
        got = outcome(Seethru::prepare(channels, "/d", "/s"));
    } else if (method == "play") {
        got = outcome(clip->play(true));
    } else {
        got = outcome(clip->dispose());
    }
    EXPECT_EQ(got, row.expected);
}

// Null and a wrong type are treated differently: null reads as 0 or false, but 4.0 for a frame, 1
// for a bool and the text "0" for a number are reply errors. An error from the plug-in passes
// through with its code, message and details, such as -2 for the failed prepare.
INSTANTIATE_TEST_SUITE_P(
    Replies, SeethruValues,
    testing::Values(
        ValueRow{"frame", "currentFrame", MethodReply::success(47), "= 47"},
        ValueRow{"nullFrameIsZero", "currentFrame", MethodReply::success(), "= 0"},
        ValueRow{"realFrame", "currentFrame", MethodReply::success(4.0), "SeethruReplyError"},
        ValueRow{"unknownClip", "currentFrame", MethodReply::error("no_clip", "unknown textureId"),
                 "MethodCallError no_clip | unknown textureId | null"},
        ValueRow{"opaque", "opaqueAt", MethodReply::success(true), "= true"},
        ValueRow{"nullIsClear", "opaqueAt", MethodReply::success(), "= false"},
        ValueRow{"numberForBool", "opaqueAt", MethodReply::success(1), "SeethruReplyError"},
        ValueRow{"prepared", "prepare", MethodReply::success(0), "= 0"},
        ValueRow{"nullPrepareIsZero", "prepare", MethodReply::success(), "= 0"},
        ValueRow{"textPrepare", "prepare", MethodReply::success("0"), "SeethruReplyError"},
        ValueRow{"prepareFailed", "prepare",
                 MethodReply::error("prepare_failed", "targetEdge out of range [0, 4096]", -2),
                 "MethodCallError prepare_failed | targetEdge out of range [0, 4096] | -2"},
        ValueRow{"playUnknownClip", "play", MethodReply::error("no_clip", "unknown textureId"),
                 "MethodCallError no_clip | unknown textureId | null"},
        ValueRow{"disposeNotImplemented", "dispose", MethodReply::notImplemented(),
                 "other: dispose is not implemented on channel kibbo.seethru/methods"}),
    [](const testing::TestParamInfo<ValueRow>& info) { return info.param.name; });

TEST_F(SeethruChannelTest, ACallSentBeforeTheControllerGoesStillCompletes) {
    plugin.replies["dispose"] = MethodReply::success();
    auto clip = opened();
    Future<void> disposed = clip->dispose();
    // The test's reference to the controller goes before the loop has run, so the pending call
    // must finish without help from the test keeping it alive.
    clip.reset();
    EXPECT_EQ(outcome(disposed), "done");
}

}  // namespace
}  // namespace kibbo
