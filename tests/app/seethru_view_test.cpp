/*
 * Checks that SeethruView shows its clip's texture on a surface while it lives, and passes hit
 * questions on to the clip. A fake plug-in answers the media channel, and the surface records each
 * texture it is given, so the order of changes can be compared. When views overlap, only the
 * newest one on a surface clears it.
 */
#include "app/pet_window/seethru_view.h"

#include "core/async/manual_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kibbo {
namespace {

// Records which texture it was told to show: "7", or "none".
class RecordingSurface final : public ClipSurface {
  public:
    std::vector<std::string> shown;

    void showTexture(std::optional<std::int64_t> textureId) override {
        shown.push_back(textureId ? std::to_string(*textureId) : "none");
    }
    void setMirrored(bool) override {}
    Future<void> nextFrameDrawn() override { return readyFuture(); }
};

class SeethruViewTest : public testing::Test {
  protected:
    SeethruViewTest() {
        _plugin.setMethodCallHandler([this](MethodCall call) {
            calls.push_back(call.method + " " + call.arguments.dump());
            if (call.method == "open") {
                // The path is the texture id as text, so clip(7) opens "7" and gets texture 7.
                const std::int64_t id = std::stoll(call.arguments["path"].get<std::string>());
                return readyFuture(MethodReply::success(
                    Json{{"textureId", id}, {"width", 960}, {"height", 960}, {"frameCount", 4}}));
            }
            return readyFuture(MethodReply::success(true));
        });
    }

    // A clip on texture `id`.
    std::shared_ptr<SeethruController> clip(std::int64_t id) {
        // Opening completes only when the loop runs, so the value is read after that. The calls
        // are then cleared, leaving a test only those made after opening.
        auto f = SeethruController::open(channels, std::to_string(id));
        loop.runUntilIdle();
        calls.clear();
        return f.value();
    }

    ManualLoop loop;
    MethodChannelRegistry channels;
    std::vector<std::string> calls;
    RecordingSurface surface;

  private:
    // Declared after `channels`, which it is built on: members are made in this order and
    // destroyed in reverse.
    MethodChannel _plugin{channels, kSeethruChannel};
};

TEST_F(SeethruViewTest, ShowsItsTextureWhileItLives) {
    {
        SeethruView view(surface, clip(7));
        EXPECT_EQ(surface.shown, std::vector<std::string>{"7"});
    }
    EXPECT_EQ(surface.shown, (std::vector<std::string>{"7", "none"}));
}

TEST_F(SeethruViewTest, ANewViewMadeBeforeTheOldGoesLeavesNoGap) {
    auto old = std::make_unique<SeethruView>(surface, clip(1));
    auto next = std::make_unique<SeethruView>(surface, clip(2));
    // The old view goes after its successor has shown texture 2. Clearing now would blank the new
    // clip, so nothing is recorded.
    old.reset();
    EXPECT_EQ(surface.shown, (std::vector<std::string>{"1", "2"}));

    // The newest view clears the surface; an older one left over does not.
    old = std::make_unique<SeethruView>(surface, clip(3));
    // The empty view is built first and records "none"; only then does the assignment destroy the
    // view of texture 2, which is no longer the newest and stays silent. So does the view of
    // texture 3, and the last reset adds the second "none".
    next = std::make_unique<SeethruView>(surface, nullptr);
    old.reset();
    next.reset();
    EXPECT_EQ(surface.shown, (std::vector<std::string>{"1", "2", "3", "none", "none"}));
}

TEST_F(SeethruViewTest, EachSurfaceHasItsOwnNewestView) {
    RecordingSurface other;
    // The view on `other` is older than `here`, yet it must still clear its own surface. One
    // newest view shared by both surfaces would leave texture 5 showing.
    auto onOther = std::make_unique<SeethruView>(other, clip(5));
    { SeethruView here(surface, clip(6)); }
    onOther.reset();
    EXPECT_EQ(surface.shown, (std::vector<std::string>{"6", "none"}));
    EXPECT_EQ(other.shown, (std::vector<std::string>{"5", "none"}));
}

TEST_F(SeethruViewTest, OpaqueAtAsksTheClipOrAnswersFalseWithoutOne) {
    SeethruView view(surface, clip(7));
    Future<bool> hit = view.opaqueAt(0.5, 0.75);
    loop.runUntilIdle();
    EXPECT_TRUE(hit.value());
    EXPECT_EQ(calls, std::vector<std::string>{
                         R"(opaqueAt {"textureId":7,"u":0.5,"v":0.75,"radius":0.012})"});

    SeethruView empty(surface, nullptr);
    Future<bool> miss = empty.opaqueAt(0.5, 0.75);
    loop.runUntilIdle();
    EXPECT_FALSE(miss.value());
    // The count stays at the one call from the first view: without a clip the answer is given
    // without asking the plug-in.
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace kibbo
