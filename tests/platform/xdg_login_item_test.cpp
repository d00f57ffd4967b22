/*
 * Checks the autostart desktop entry: its text, the quoting of the program path, the folder it
 * goes to, and how enabling and disabling work on disk. The environment variables that choose the
 * folder are replaced for the length of a scope, which keeps the files inside a temporary
 * directory. An item is given its name and program path with setUp() before it is enabled.
 */
#include "platform/xdg_login_item.h"

#include "core/async/manual_loop.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kibbo {
namespace {

struct ExecRow {
    const char* name;
    const char* path;
    const char* execLine;  // as written in the file
};

class LoginItemExec : public testing::TestWithParam<ExecRow> {};

TEST_P(LoginItemExec, QuotesThePathSoItStartsThatFileOnly) {
    std::string text = XdgLoginItem::entryText("Tovali", GetParam().path, {});
    // The newlines on both sides make this match the whole line, so extra text after the closing
    // quote would fail.
    EXPECT_NE(text.find(std::string("\nExec=") + GetParam().execLine + "\n"), std::string::npos)
        << text;
}

// Two layers of escaping apply. Quoting puts a backslash before a quote, backtick, dollar sign or
// backslash, then the file's string rule doubles each backslash: $ becomes \$ and then \\$, while
// one backslash becomes two and then four. A percent sign is doubled because a single one starts a
// field code. Spaces and parentheses need only the surrounding quotes.
INSTANTIATE_TEST_SUITE_P(
    Paths, LoginItemExec,
    testing::Values(ExecRow{"plain", "/opt/kibbo/bin/kibbo", R"("/opt/kibbo/bin/kibbo")"},
                    ExecRow{"space", "/home/a b/kibbo", R"("/home/a b/kibbo")"},
                    ExecRow{"shellCharacters", "/x/$(rm -rf ~)`id`/k",
                            R"("/x/\\$(rm -rf ~)\\`id\\`/k")"},
                    ExecRow{"quote", "/x/\"q\"/k", R"("/x/\\"q\\"/k")"},
                    ExecRow{"backslash", "/x/a\\b", R"("/x/a\\\\b")"},
                    ExecRow{"fieldCode", "/x/100%u/k", R"("/x/100%%u/k")"}),
    [](const testing::TestParamInfo<ExecRow>& info) { return info.param.name; });

// A raw newline would end the Exec line and let the rest of the path be read as another key, so
// the text is refused rather than escaped.
TEST(LoginItem, AControlCharacterCannotBeWritten) {
    EXPECT_THROW(XdgLoginItem::entryText("Tovali", "/x/a\nExec=/bin/evil", {}),
                 std::invalid_argument);
}

class LoginItemFiles : public testing::Test {
  protected:
    ManualLoop loop;
    test::TempDir dir;
    test::ScopedEnv home{"HOME", dir / "home"};
    // Unset, so that a value from the environment running the tests cannot win over the temporary
    // HOME.
    test::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    XdgLoginItem item;

    void SetUp() override { item.setUp("Tovali", "/opt/kibbo/bin/kibbo"); }
};

TEST_F(LoginItemFiles, EnableWritesTheEntryAndDisableRemovesIt) {
    std::string entry = dir / "home/.config/autostart/kibbo.desktop";
    item.enable().value();
    auto text = test::fileContent(entry);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "[Desktop Entry]\nType=Application\nName=Tovali\nExec=\"/opt/kibbo/bin/kibbo\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    // No temporary sibling of the entry may stay behind in the autostart folder.
    EXPECT_FALSE(test::exists(entry + ".tmp"));
    EXPECT_TRUE(item.isEnabled().value());
    item.disable().value();
    EXPECT_FALSE(test::exists(entry));
    EXPECT_FALSE(item.isEnabled().value());
    item.disable().value();  // already off: still fine
}

TEST_F(LoginItemFiles, XdgConfigHomeWinsWhenAbsoluteAndIsIgnoredWhenRelative) {
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", dir / "cfg");
        EXPECT_EQ(XdgLoginItem::entryPath(), dir / "cfg/autostart/kibbo.desktop");
    }
    // The inner scope has ended, so only this relative value is in force and the path falls back
    // to HOME.
    test::ScopedEnv relative("XDG_CONFIG_HOME", "cfg");
    EXPECT_EQ(XdgLoginItem::entryPath(), dir / "home/.config/autostart/kibbo.desktop");
}

TEST_F(LoginItemFiles, FailuresAreReportedNotThrown) {
    test::ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_THROW(item.enable().value(), std::runtime_error);
    EXPECT_THROW(item.disable().value(), std::runtime_error);

    // HOME now names a regular file, so no .config folder can be made beneath it.
    test::ScopedEnv blocked("HOME", dir / "file");
    test::writeFile(dir / "file", "not a folder");
    EXPECT_THROW(item.enable().value(), std::runtime_error);

    XdgLoginItem relative;
    relative.setUp("Tovali", "bin/kibbo");
    EXPECT_THROW(relative.enable().value(), std::runtime_error);
}

}  // namespace
}  // namespace kibbo
