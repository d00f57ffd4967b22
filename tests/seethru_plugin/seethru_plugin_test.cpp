// SeethruPlugin over the channel: the method table with its argument checks, and the clips
// that "open" makes, plays and "dispose" ends.

#include "plugin/seethru_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "plugin_harness.h"

namespace {

using plugin_test::Json;
using plugin_test::PluginTest;

// ---- The method table ------------------------------------------------------------------

struct CallCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* method;
    const char* args;  // JSON text; empty: no arguments
    // The whole reply as Describe() writes it, compared as text: a value's JSON, or "error
    // code|message|details", where absent details read "null".
    const char* expected;
};

// Every row runs with one clip open, texture 100, not playing, nothing pulled yet.
const CallCase kCalls[] = {
    {"AbiVersionWithoutArguments", "abiVersion", "", "1"},
    {"AbiVersionIgnoresArguments", "abiVersion", R"("anything")", "1"},
    {"OpenWithoutArguments", "open", "", "error bad_args|missing arguments|null"},
    {"ArgumentsThatAreAList", "open", R"(["/a.kibmat"])", "error bad_args|missing arguments|null"},
    // The map check comes before the name is looked up.
    {"UnknownMethodWithoutArguments", "rewind", "", "error bad_args|missing arguments|null"},
    {"UnknownMethod", "rewind", "{}", "not implemented"},
    {"MethodNamesAreCaseSensitive", "Open", R"({"path":"/a.kibmat"})", "not implemented"},
    {"OpenPathMissing", "open", "{}", "error bad_args|path must be a string|null"},
    {"OpenPathNotAString", "open", R"({"path":5})", "error bad_args|path must be a string|null"},
    {"OpenMissingFile", "open", R"({"path":"/nonexistent/pet.kibmat"})",
     "error open_failed|cannot read kibmat: /nonexistent/pet.kibmat|null"},
    // The loop check comes before the clip lookup.
    {"PlayLoopStringAndBadId", "play", R"({"textureId":"x","loop":"yes"})",
     "error bad_args|loop must be a bool|null"},
    {"PlayLoopMissing", "play", R"({"textureId":100})", "error bad_args|loop must be a bool|null"},
    {"PlayLoopNull", "play", R"({"textureId":100,"loop":null})",
     "error bad_args|loop must be a bool|null"},
    {"PlayIdString", "play", R"({"textureId":"100","loop":true})",
     "error bad_args|textureId must be an int|null"},
    {"PlayIdBoolean", "play", R"({"textureId":true,"loop":true})",
     "error bad_args|textureId must be an int|null"},
    {"PlayIdMissing", "play", R"({"loop":true})", "error bad_args|textureId must be an int|null"},
    {"PlayUnknownId", "play", R"({"textureId":999,"loop":true})",
     "error no_clip|unknown textureId|null"},
    {"Play", "play", R"({"textureId":100,"loop":true})", "null"},
    {"PlayLoopAsNumber", "play", R"({"textureId":100,"loop":0})", "null"},
    {"PlayRealIdIsTruncated", "play", R"({"textureId":100.9,"loop":false})", "null"},
    {"PlayNegativeRealIdIsTruncatedTowardsZero", "play", R"({"textureId":-0.5,"loop":false})",
     "error no_clip|unknown textureId|null"},
    {"Pause", "pause", R"({"textureId":100})", "null"},
    {"PauseIdString", "pause", R"({"textureId":"100"})",
     "error bad_args|textureId must be an int|null"},
    {"PauseUnknownId", "pause", R"({"textureId":101})", "error no_clip|unknown textureId|null"},
    {"CurrentFrame", "currentFrame", R"({"textureId":100})", "0"},
    {"CurrentFrameIdNull", "currentFrame", R"({"textureId":null})",
     "error bad_args|textureId must be an int|null"},
    {"CurrentFrameUnknownId", "currentFrame", R"({"textureId":7})",
     "error no_clip|unknown textureId|null"},
    {"OpaqueAtUnknownId", "opaqueAt", R"({"textureId":7,"u":0.5,"v":0.5,"radius":1})", "false"},
    {"OpaqueAtIdString", "opaqueAt", R"({"textureId":"100","u":0.5,"v":0.5,"radius":1})", "false"},
    {"OpaqueAtNoKeys", "opaqueAt", "{}", "false"},
    {"OpaqueAtBeforeAnyFrameWasPulled", "opaqueAt", R"({"textureId":100,"u":0.5,"v":0.5})",
     "false"},
    {"DisposeIdString", "dispose", R"({"textureId":"100"})",
     "error bad_args|textureId must be an int|null"},
    {"DisposeIdMissing", "dispose", "{}", "error bad_args|textureId must be an int|null"},
    {"DisposeUnknownId", "dispose", R"({"textureId":999})", "null"},
    {"Dispose", "dispose", R"({"textureId":100})", "null"},
    {"PrepareWithoutArguments", "prepare", "", "error bad_args|missing arguments|null"},
    {"PrepareSourceMissing", "prepare", R"({"destination":"/d","targetEdge":512})",
     "error bad_args|source, destination and targetEdge are required|null"},
    {"PrepareDestinationNotAString", "prepare",
     R"({"source":"/s","destination":7,"targetEdge":512})",
     "error bad_args|source, destination and targetEdge are required|null"},
    {"PrepareEdgeMissing", "prepare", R"({"source":"/s","destination":"/d"})",
     "error bad_args|source, destination and targetEdge are required|null"},
    {"PrepareEdgeString", "prepare", R"({"source":"/s","destination":"/d","targetEdge":"512"})",
     "error bad_args|source, destination and targetEdge are required|null"},
    {"PrepareEdgeBoolean", "prepare", R"({"source":"/s","destination":"/d","targetEdge":true})",
     "error bad_args|source, destination and targetEdge are required|null"},
};

// GoogleTest builds a new fixture for each row, with its own registry, loop and plug-in. Texture
// ids therefore start at 100 again, and a row that disposes of the clip leaves the others
// untouched.
class MethodTable : public PluginTest, public testing::WithParamInterface<CallCase> {};

TEST_P(MethodTable, Replies) {
    const CallCase& c = GetParam();
    // The rows name texture 100 literally, so a row means nothing if the clip got another id; the
    // test stops here in that case.
    ASSERT_EQ(Open(WriteClip()), 100);
    // Empty text can't go through the parser, which throws on it, so it becomes a null Json. That
    // differs from "{}", an empty map: "rewind" gets "missing arguments" with the first and "not
    // implemented" with the second.
    const Json args = *c.args == '\0' ? Json() : Json::parse(c.args);
    // Call() flushes the loop once and does not wait, so a reply that is not settled by then reads
    // "pending" and fails the row.
    EXPECT_EQ(Call(c.method, args), c.expected) << c.method << " " << c.args;
    // No row starts a preparation or opens another texture.
    EXPECT_TRUE(runner.runs().empty());
    const std::vector<std::string> log = textures->log();
    // The prefix test leaves out "unregister 100", so the Dispose row also counts one
    // registration, the one made by Open() above.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("register"); }),
              1);
}

INSTANTIATE_TEST_SUITE_P(Calls, MethodTable, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<CallCase>& info) {
                             // Names the test after its row, as in
                             // Calls/MethodTable.Replies/PlayUnknownId, where the default would be
                             // a bare index.
                             return std::string(info.param.name);
                         });

// Numbers that no 64-bit integer holds are numbers all the same: they name no clip.
TEST_F(PluginTest, NumbersWithoutAnIntegerValueNameNoClip) {
    ASSERT_EQ(Open(WriteClip()), 100);
    // NaN and infinity have no integer value; -1e300 and 1e19 lie outside the signed 64-bit range,
    // whose upper end is about 9.22e18.
    for (double id : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e19}) {
        SCOPED_TRACE(id);
        // The error is no_clip and not bad_args: the type check accepts the number, and the lookup
        // then finds nothing under it.
        EXPECT_EQ(Call("play", {{"textureId", id}, {"loop", true}}),
                  "error no_clip|unknown textureId|null");
        EXPECT_EQ(Call("currentFrame", {{"textureId", id}}),
                  "error no_clip|unknown textureId|null");
        // A hit test has no error for an unknown clip; it answers false, as it does for an id of
        // the wrong type.
        EXPECT_EQ(Call("opaqueAt", {{"textureId", id}, {"radius", 1.0}}), "false");
        // Disposing of an unknown id succeeds and does nothing, so a caller may repeat it.
        EXPECT_EQ(Call("dispose", {{"textureId", id}}), "null");
    }
    // After four rounds of dispose the open clip is still there, so none of the numbers was turned
    // into 100 on the way.
    EXPECT_EQ(textures->live(), std::set<std::int64_t>{100});
}

// ---- Clips -----------------------------------------------------------------------------

TEST_F(PluginTest, OpenRepliesWithTheCanvasAndStartsTheTicker) {
    const std::string path = WriteClip();
    // The comparison is with the dumped JSON text, so it fixes the order of the keys as well as
    // their values.
    EXPECT_EQ(Call("open", {{"path", path}}),
              R"({"textureId":100,"width":8,"height":6,"frameCount":3})");
    EXPECT_EQ(textures->live(), std::set<std::int64_t>{100});
    // Shows frame 0 and does not play until told.
    EXPECT_EQ(Call("currentFrame", {{"textureId", 100}}), "0");
    // Opening alone signals no frame; the first signal comes after "play".
    EXPECT_EQ(textures->frames(100), 0);

    EXPECT_EQ(Call("play", {{"textureId", 100}, {"loop", true}}), "null");
    // The ticker runs on its own thread, so the test waits for its signal before reading the
    // frame. HoldingPacer then keeps frame 1 on show until the clip stops, which makes the "1"
    // below stable.
    ASSERT_TRUE(textures->WaitForFrames(100, 1));  // the ticker signals the texture
    EXPECT_EQ(Call("currentFrame", {{"textureId", 100}}), "1");
}

TEST_F(PluginTest, OpenFailureRegistersNothing) {
    const std::string corrupt = dir / "corrupt.kibmat";
    kibbo::test::writeFile(corrupt, std::string(300, 'x'));
    const std::string cut = dir / "cut.kibmat";
    // Takes the first 200 bytes of a valid clip. The clip must be longer than that, since substr()
    // returns a shorter text whole and the file would then open normally.
    kibbo::test::writeFile(cut, kibbo::test::fileContent(WriteClip()).value().substr(0, 200));
    const std::string empty = dir / "empty.kibmat";
    kibbo::test::writeFile(empty, "");
    // Broken content says so; a file that cannot be read says nothing more.
    for (const std::string& path : {corrupt, cut, empty}) {
        // The details are the JSON string "corrupt", so the dumped text carries its quotes.
        EXPECT_EQ(Call("open", {{"path", path}}),
                  "error open_failed|cannot read kibmat: " + path + "|\"corrupt\"");
    }
    // A missing file, a folder and an empty path fail with the same code and message as broken
    // content, but with null details.
    for (const std::string& path : {dir / "missing.kibmat", dir.path(), std::string()}) {
        EXPECT_EQ(Call("open", {{"path", path}}),
                  "error open_failed|cannot read kibmat: " + path + "|null");
    }
    // Checked once after all six failed opens: none of them registered a texture, not even for a
    // moment, as the log would still show it.
    EXPECT_TRUE(textures->log().empty());
}

TEST_F(PluginTest, EachOpenMakesANewClipAndTexture) {
    const std::string path = WriteClip();
    EXPECT_EQ(Open(path), 100);
    // The same path gives a second id, so an open clip is not reused.
    EXPECT_EQ(Open(path), 101);
    EXPECT_EQ(textures->live(), (std::set<std::int64_t>{100, 101}));
    // They play apart.
    EXPECT_EQ(Call("play", {{"textureId", 101}, {"loop", true}}), "null");
    ASSERT_TRUE(textures->WaitForFrames(101, 1));
    EXPECT_EQ(Call("currentFrame", {{"textureId", 101}}), "1");
    // Clip 100 was never told to play, so it still shows frame 0 while 101 has moved on to frame
    // 1.
    EXPECT_EQ(Call("currentFrame", {{"textureId", 100}}), "0");
}

TEST_F(PluginTest, DisposeStopsTheClipAndUnregistersItsTexture) {
    const std::string path = WriteClip();
    ASSERT_EQ(Open(path), 100);
    ASSERT_EQ(Open(path), 101);
    EXPECT_EQ(Call("play", {{"textureId", 100}, {"loop", true}}), "null");
    // Makes sure that the ticker has really run before the clip is disposed of; otherwise the test
    // could pass without a frame in progress.
    ASSERT_TRUE(textures->WaitForFrames(100, 1));

    // The ticker is held inside its frame: dispose must wake and join it.
    EXPECT_EQ(Call("dispose", {{"textureId", 100}}), "null");
    EXPECT_EQ(textures->live(), std::set<std::int64_t>{101});
    EXPECT_EQ(textures->log(),
              (std::vector<std::string>{"register 100", "register 101", "unregister 100"}));
    // The registry no longer knows the id, so there is no source to pull from.
    EXPECT_FALSE(textures->Pull(100));
    EXPECT_EQ(Call("currentFrame", {{"textureId", 100}}), "error no_clip|unknown textureId|null");
    EXPECT_EQ(Call("play", {{"textureId", 100}, {"loop", true}}),
              "error no_clip|unknown textureId|null");
    EXPECT_EQ(Call("dispose", {{"textureId", 100}}), "null");
    // The second dispose was answered with null but did not unregister again: the log still has
    // its three entries.
    EXPECT_EQ(textures->log().size(), 3u);
    // The other clip, opened from the same file, survives and keeps its own position.
    EXPECT_EQ(Call("currentFrame", {{"textureId", 101}}), "0");
}

// opaqueAt judges a pulled frame, so the test pulls before it asks; in the method table the same
// call without a pull gets false.
TEST_F(PluginTest, HitTestsFollowTheFrameOnShow) {
    ASSERT_EQ(Open(WriteClip()), 100);
    // Frame 0's top-left cell is opaque (alpha 33).
    ASSERT_TRUE(textures->Pull(100));
    EXPECT_EQ(Call("opaqueAt", {{"textureId", 100}, {"u", 0.0}, {"v", 0.0}, {"radius", 0.0}}),
              "true");

    EXPECT_EQ(Call("play", {{"textureId", 100}, {"loop", false}}), "null");
    ASSERT_TRUE(textures->WaitForFrames(100, 1));
    // The signal only announces frame 1. Pulling it makes the hit tests below use its mask in
    // place of frame 0's.
    ASSERT_TRUE(textures->Pull(100));
    // Frame 1's top-left cell is clear (alpha 11); the cell to its right is not (159).
    // Missing coordinates read as 0.
    EXPECT_EQ(Call("opaqueAt", {{"textureId", 100}}), "false");
    // With two cells across, u 0.75 falls at 0.75 * 2 = 1.5, in the right-hand cell. The integer 0
    // for v is accepted like a real number.
    EXPECT_EQ(Call("opaqueAt", {{"textureId", 100}, {"u", 0.75}, {"v", 0}}), "true");
    // A radius (a fraction of the width: 1.0 is two cells here) reaches the neighbours.
    EXPECT_EQ(Call("opaqueAt", {{"textureId", 100}, {"radius", 1.0}}), "true");
    // Outside the canvas.
    EXPECT_EQ(Call("opaqueAt", {{"textureId", 100}, {"u", 1.0001}, {"v", 0.5}, {"radius", 1}}),
              "false");
}

}  // namespace
