/*
 * Checks how NativeWindowHost answers method calls that move, show or query a window found by its
 * title. Most tests hand a MethodCall straight to the host and reduce the reply to a word, while
 * the last goes through a MethodChannel on the shared registry and waits for futures. One QtWindow
 * titled "kibbo pet" stands ready, and the effect of a call is read from its frame and visibility.
 */
#include "platform/native_window_host.h"

#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace kibbo {
namespace {

struct Row {
    const char* name;
    const char* method;
    Json arguments;
    const char* expected;  // "ok", "not implemented", or an error code
};

class NativeWindowHostTest : public testing::Test {
  protected:
    QtLoop loop;
    MethodChannelRegistry channels;
    // Declared before the host, whose lookup function gives out this window's address; the host is
    // therefore destroyed first.
    QtWindow pet;
    // Null for any other title, which the host reports as "not_found".
    NativeWindowHost host{channels, [this](const std::string& title) {
                              return title == "kibbo pet" ? &pet : nullptr;
                          }};

    // Gives the window its size and title with no callback for readiness. It stays hidden, which
    // the test of showAt relies on.
    void SetUp() override {
        WindowOptions o;
        o.size = Size{200, 200};
        o.title = "kibbo pet";
        pet.waitUntilReadyToShow(o, nullptr);
    }

    // Folds a reply into one word so that the table can compare it: an error becomes its code, and
    // a value becomes "ok" whatever it holds.
    std::string answer(const char* method, const Json& arguments) {
        MethodReply r = host.answer(MethodCall{method, arguments});
        switch (r.kind()) {
            case MethodReply::Kind::value:
                return "ok";
            case MethodReply::Kind::notImplemented:
                return "not implemented";
            case MethodReply::Kind::error:
                return r.code();
        }
        return "?";
    }
};

class NativeWindowHostCalls : public NativeWindowHostTest,
                              public testing::WithParamInterface<Row> {};

TEST_P(NativeWindowHostCalls, AnswersEachCall) {
    EXPECT_EQ(answer(GetParam().method, GetParam().arguments), GetParam().expected);
}

// A known title comes with the unknown method, so the answer is about the method. A missing title
// is "bad_args", while a title that matches no window is "not_found". Numbers must be real
// numbers: "1" as text is refused, and so are 1e12 as a coordinate, a width of zero, and 1 where a
// bool is wanted.
INSTANTIATE_TEST_SUITE_P(
    Calls, NativeWindowHostCalls,
    testing::Values(
        Row{"moveTo", "moveTo", Json{{"title", "kibbo pet"}, {"x", 1}, {"y", 2.5}}, "ok"},
        Row{"setRect", "setRect",
            Json{{"title", "kibbo pet"}, {"x", 1}, {"y", 2}, {"width", 300}, {"height", 300}},
            "ok"},
        Row{"showAt", "showAt", Json{{"title", "kibbo pet"}, {"x", 1}, {"y", 2}}, "ok"},
        Row{"cursor", "cursor", Json{{"title", "kibbo pet"}}, "ok"},
        Row{"unknownMethod", "minimize", Json{{"title", "kibbo pet"}}, "not implemented"},
        Row{"unknownTitle", "moveTo", Json{{"title", "kibbo cat"}, {"x", 1}, {"y", 2}},
            "not_found"},
        Row{"noTitle", "moveTo", Json{{"x", 1}, {"y", 2}}, "bad_args"},
        Row{"argumentsNotAMap", "cursor", Json::array({"kibbo pet"}), "bad_args"},
        Row{"textCoordinate", "moveTo", Json{{"title", "kibbo pet"}, {"x", "1"}, {"y", 2}},
            "bad_args"},
        Row{"farAway", "moveTo", Json{{"title", "kibbo pet"}, {"x", 1e12}, {"y", 2}}, "bad_args"},
        Row{"zeroWidth", "setRect",
            Json{{"title", "kibbo pet"}, {"x", 1}, {"y", 2}, {"width", 0}, {"height", 300}},
            "bad_args"},
        Row{"ignoreNotBool", "setIgnoresMouse", Json{{"title", "kibbo pet"}, {"ignore", 1}},
            "bad_args"},
        // The offscreen platform has no X11: passing the mouse through is unsupported.
        Row{"ignoreOffscreen", "setIgnoresMouse", Json{{"title", "kibbo pet"}, {"ignore", true}},
            "unsupported"}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST_F(NativeWindowHostTest, MovesKeepTheSizeAndShowAtShows) {
    // 250 by 260 differs from the 200 by 200 of the set-up, so a call that fell back to the first
    // size would show.
    answer("setRect",
           Json{{"title", "kibbo pet"}, {"x", 10}, {"y", 20}, {"width", 250}, {"height", 260}});
    answer("moveTo", Json{{"title", "kibbo pet"}, {"x", 40.4}, {"y", 50.6}});
    // Fractions are rounded to the nearest pixel: 40.4 gives 40 and 50.6 gives 51.
    EXPECT_EQ(pet.currentFrame(), QRect(40, 51, 250, 260));
    EXPECT_FALSE(pet.widget()->isVisible());
    answer("showAt", Json{{"title", "kibbo pet"}, {"x", 70}, {"y", 80}});
    EXPECT_TRUE(pet.widget()->isVisible());
    EXPECT_EQ(pet.currentFrame(), QRect(70, 80, 250, 260));
}

TEST_F(NativeWindowHostTest, CursorIsRelativeToTheWindow) {
    pet.setFrame(QRect(100, 100, 200, 200));
    QCursor::setPos(130, 170);
    MethodReply r = host.answer(MethodCall{"cursor", Json{{"title", "kibbo pet"}}});
    ASSERT_EQ(r.kind(), MethodReply::Kind::value);
    // If the platform honours setPos, this is (130, 170) - (100, 100) = (30, 70). Reading the
    // position back keeps the test valid where it does not.
    QPoint at = QCursor::pos() - QPoint(100, 100);  // wherever the platform put it
    EXPECT_EQ(
        r.value(),
        (Json{{"x", double(at.x())}, {"y", double(at.y())}, {"width", 200.0}, {"height", 200.0}}));
}

TEST_F(NativeWindowHostTest, AnswersOverTheChannel) {
    // Uses the same registry as the host, so the channel name is all that joins the two.
    MethodChannel caller(channels, "kibbo/native_window");
    auto moved = caller.invokeMethod("moveTo", Json{{"title", "kibbo pet"}, {"x", 5}, {"y", 6}});
    auto lost = caller.invokeMethod("moveTo", Json{{"title", "nobody"}, {"x", 5}, {"y", 6}});
    // Replies arrive through the event loop, so both futures must be ready before their values are
    // read.
    ASSERT_TRUE(test::spinUntil([&] { return moved.isReady() && lost.isReady(); }));
    // A move has nothing to return, so success is a null value.
    EXPECT_EQ(moved.value(), nullptr);
    EXPECT_EQ(pet.currentFrame().topLeft(), QPoint(5, 6));
    // An error reply comes out of value() as an exception whose text is the code, a colon and the
    // message; FAIL() catches the case where nothing is thrown.
    try {
        lost.value();
        FAIL();
    } catch (const MethodCallError& e) {
        EXPECT_EQ(std::string(e.what()), "not_found: no window titled \"nobody\"");
    }
}

}  // namespace
}  // namespace kibbo
