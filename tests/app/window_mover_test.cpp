/*
 * Checks both directions of DesktopWindowMover: bounds are read from the window facility, while
 * moves and resizes go out as calls on the native window channel and name the window by its title.
 * The loop has to be flushed before a result or a recorded call is looked at.
 */
#include "app/pet_window/window_mover.h"

#include "app/fake_facilities.h"
#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kibbo {
namespace {

class DesktopWindowMoverTest : public ::testing::Test {
  protected:
    // Answers the native window host's channel and records each call.
    void hostAnswers() {
        _host = _channels.setHandler("kibbo/native_window", [this](MethodCall call) {
            _calls.push_back(call.method + " " + call.arguments.dump());
            return readyFuture(MethodReply::success());
        });
    }

    ManualLoop _loop;
    test::Journal _journal;
    test::FakeWindow _window{_journal, "pet"};
    MethodChannelRegistry _channels;
    // Empty until hostAnswers() runs, so a test that does not call it has nobody answering on the
    // channel.
    Subscription _host;
    std::vector<std::string> _calls;
    DesktopWindowMover _mover{_window, NativeWindow(_channels), "kibbo pet"};
};

TEST_F(DesktopWindowMoverTest, BoundsComeFromTheWindowFacility) {
    _window.bounds = {120, 80, 360, 360};
    auto bounds = _mover.bounds();
    _loop.flush();
    EXPECT_EQ(bounds.value(), (Rect{120, 80, 360, 360}));
}

TEST_F(DesktopWindowMoverTest, MovesGoToTheNativeHostByTitle) {
    hostAnswers();
    _mover.moveTo({10.5, 20});
    _mover.setBounds({1, 2, 270, 270});
    _loop.flush();
    EXPECT_EQ(
        _calls,
        (std::vector<std::string>{
            R"(moveTo {"title":"kibbo pet","x":10.5,"y":20.0})",
            R"(setRect {"title":"kibbo pet","x":1.0,"y":2.0,"width":270.0,"height":270.0})"}));
}

// All four calls fail, yet one line is logged. The setBounds() call stays silent too, so the
// failure is remembered across both methods, not for each one.
TEST_F(DesktopWindowMoverTest, WithoutAHostOnlyTheFirstFailureIsLogged) {
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        _mover.moveTo({double(i), 0});
        // Lets each failure arrive before the next move is sent, so the later ones meet a handle
        // that has already reported.
        _loop.flush();
    }
    _mover.setBounds({0, 0, 200, 200});
    _loop.flush();
    const auto lines = log.linesOf("kibbo.native_window");
    ASSERT_EQ(lines.size(), 1u) << "one handle for every move";
    EXPECT_TRUE(lines[0].starts_with(R"(kibbo.native_window: moveTo "kibbo pet" failed: )"))
        << lines[0];
}

}  // namespace
}  // namespace kibbo
