#include "services/native_window.h"

#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

// A host that answers by a table: method -> reply, or an error when absent.
class TableHost {
  public:
    // The handler holds this, so the host must stay where it was built for as long as the channel
    // can call it.
    explicit TableHost(MethodChannelRegistry& r) : _channel(r, kNativeWindowChannel) {
        _channel.setMethodCallHandler([this](MethodCall c) {
            calls.push_back(c);
            // An entry whose value is null is still a success with a null result; only a missing
            // entry gives the error.
            if (auto it = replies.find(c.method); it != replies.end()) {
                return readyFuture(MethodReply::success(it->second));
            }
            return readyFuture(MethodReply::error(
                "not_found", "no window titled " + c.arguments["title"].get<std::string>()));
        });
    }
    std::vector<MethodCall> calls;
    std::map<std::string, Json> replies;

  private:
    // Declared last and so destroyed first, before the list and table its handler uses.
    MethodChannel _channel;
};

TEST(NativeWindow, CallsCarryTheTitleFirstThenTheirArguments) {
    ManualLoop loop;
    MethodChannelRegistry channels;
    TableHost host(channels);
    for (auto m : {"setIgnoresMouse", "moveTo", "setRect", "showAt"}) {
        host.replies[m] = nullptr;
    }
    // The NativeWindow is a temporary that is gone after this line, so the handle has to work
    // without it.
    NativeWindowHandle pet = NativeWindow(channels).find("kibbo pet");
    EXPECT_EQ(pet.title(), "kibbo pet");
    pet.setIgnoresMouse(true);
    pet.moveTo({10, 20.5});
    pet.setRect({1, 2, 3, 4});
    pet.showAt({5, 6});
    loop.flush();
    ASSERT_EQ(host.calls.size(), 4u);
    // Text comparison fixes the key order and number form. Sorted by name, "ignore" would come
    // before "title"; and 10 has to arrive as 10.0.
    EXPECT_EQ(host.calls[0].arguments.dump(), R"({"title":"kibbo pet","ignore":true})");
    EXPECT_EQ(host.calls[1].arguments.dump(), R"({"title":"kibbo pet","x":10.0,"y":20.5})");
    EXPECT_EQ(host.calls[2].arguments.dump(),
              R"({"title":"kibbo pet","x":1.0,"y":2.0,"width":3.0,"height":4.0})");
    EXPECT_EQ(host.calls[3].method, "showAt");
}

TEST(NativeWindow, OnlyTheFirstFailureOfAHandleIsLogged) {
    ManualLoop loop;
    LogCapture log;
    MethodChannelRegistry channels;
    TableHost host(channels);
    NativeWindowHandle hud = NativeWindow(channels).find("kibbo hud");
    // Two calls fail within one flush and a third in a later one, yet a single line results, and
    // it names the call made first.
    hud.showAt({1, 2});
    hud.moveTo({1, 2});
    loop.flush();
    hud.setIgnoresMouse(false);
    loop.flush();
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.native_window: showAt \"kibbo hud\" failed: not_found: no "
                               "window titled kibbo hud"});
    // Another handle on the same window logs its own first failure.
    NativeWindowHandle other = NativeWindow(channels).find("kibbo hud");
    other.moveTo({0, 0});
    loop.flush();
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(NativeWindow, WithoutAHostCallsDoNothingButLogOnce) {
    ManualLoop loop;
    LogCapture log;
    MethodChannelRegistry channels;
    NativeWindowHandle pet = NativeWindow(channels).find("kibbo pet");
    pet.moveTo({1, 1});
    pet.setRect({1, 1, 2, 2});
    auto cursor = pet.cursor();
    loop.runUntilIdle();
    // Without a host the cursor is simply absent: value() does not throw, and this failure adds no
    // line after that of moveTo.
    EXPECT_EQ(cursor.value(), std::nullopt);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "kibbo.native_window: moveTo \"kibbo pet\" failed: nobody answers "
                               "on channel kibbo/native_window"});
}

// The expected position is empty for a null reply and for a malformed one alike; the logged flag
// tells them apart, since null is a regular answer.
struct CursorRow {
    const char* name;
    Json reply;
    std::optional<CursorInWindow> expected;
    bool logged;
};

class NativeWindowCursor : public testing::TestWithParam<CursorRow> {};

TEST_P(NativeWindowCursor, ReadsTheReplyOrYieldsNull) {
    ManualLoop loop;
    LogCapture log;
    MethodChannelRegistry channels;
    TableHost host(channels);
    host.replies["cursor"] = GetParam().reply;
    NativeWindowHandle pet = NativeWindow(channels).find("kibbo pet");
    auto cursor = pet.cursor();
    loop.runUntilIdle();
    EXPECT_EQ(cursor.value(), GetParam().expected);
    EXPECT_EQ(log.lines().size(), GetParam().logged ? 1u : 0u);
    if (GetParam().logged) {
        // rfind with position 0 tests for a prefix. The reason after it varies with the malformed
        // reply and is left open.
        EXPECT_EQ(log.lines()[0].rfind("kibbo.native_window: cursor \"kibbo pet\" failed: ", 0), 0u)
            << log.lines()[0];
    }
}

// Whole and fractional numbers are both accepted (x 3, y 4.5), but the text "3" is not converted.
// One missing key discards the whole reply instead of giving a partial position.
INSTANTIATE_TEST_SUITE_P(
    Replies, NativeWindowCursor,
    testing::Values(CursorRow{"map", Json{{"x", 3}, {"y", 4.5}, {"width", 200}, {"height", 200}},
                              CursorInWindow{3, 4.5, 200, 200}, false},
                    CursorRow{"null", nullptr, std::nullopt, false},
                    CursorRow{"missingKey", Json{{"x", 3}, {"y", 4}, {"width", 200}}, std::nullopt,
                              true},
                    CursorRow{"textNumber", Json{{"x", "3"}, {"y", 4}, {"width", 2}, {"height", 2}},
                              std::nullopt, true},
                    CursorRow{"notAMap", Json::array({1, 2, 3, 4}), std::nullopt, true}),
    [](const testing::TestParamInfo<CursorRow>& info) { return info.param.name; });

}  // namespace
}  // namespace kibbo
