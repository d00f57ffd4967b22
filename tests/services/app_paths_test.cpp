/*
 * Pins the exact path strings that the folder functions derive from HOME and from an executable's
 * path. Tests that depend on HOME put a ScopedEnv in place before calling appDataRoot, whose
 * result is then handed to customPetsRoot and matteCacheRoot. Paths are compared as plain text, so
 * doubled slashes and unresolved .. segments belong to the expected results.
 */
#include "services/app_paths.h"

#include "core/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace kibbo {
namespace {

using test::ScopedEnv;

// Calls appDataRoot twice: first to check the StateError message, then to check that the same
// failure can be caught as std::logic_error. The caller must already have HOME absent or empty.
void expectHomeNotSet() {
    try {
        appDataRoot();
        // FAIL returns from the enclosing function, so this helper has to be void, and the second
        // check is not reached when nothing was thrown.
        FAIL() << "no failure";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "HOME is not set");
    }
    EXPECT_THROW(appDataRoot(), std::logic_error);
}

TEST(AppDataRoot, FollowsHome) {
    ScopedEnv home("HOME", "/Users/a");
    EXPECT_EQ(appDataRoot(), "/Users/a/Library/Application Support/com.kibbo/kibbo");
}

TEST(AppDataRoot, AbsentHomeIsAStateError) {
    ScopedEnv home("HOME", std::nullopt);
    expectHomeNotSet();
}

TEST(AppDataRoot, EmptyHomeFailsExactlyLikeAnAbsentOne) {
    ScopedEnv home("HOME", "");
    expectHomeNotSet();
}

TEST(AppDataRoot, HomeIsTakenAsGivenWithoutNormalising) {
    ScopedEnv home("HOME", "/home/b/");
    EXPECT_EQ(appDataRoot(), "/home/b//Library/Application Support/com.kibbo/kibbo");
}

TEST(DataFolders, CustomPetsAndMatteCacheLieInsideTheDataFolder) {
    ScopedEnv home("HOME", "/Users/a");
    const std::string data = appDataRoot();
    EXPECT_EQ(customPetsRoot(data), "/Users/a/Library/Application Support/com.kibbo/kibbo/pets");
    EXPECT_EQ(matteCacheRoot(data),
              "/Users/a/Library/Application Support/com.kibbo/kibbo/matte-cache/v1");
    // The suffix is appended as text: "/d/" plus "/pets" gives "/d//pets", and a relative folder
    // stays relative.
    EXPECT_EQ(customPetsRoot("/d/"), "/d//pets");
    EXPECT_EQ(matteCacheRoot("rel"), "rel/matte-cache/v1");
}

TEST(BuiltinPetsRoot, InsideABundleFollowsTheBundleRule) {
    const std::string root = builtinPetsRootFor("/Applications/X.app/Contents/MacOS/X");
    EXPECT_TRUE(
        root.starts_with("/Applications/X.app/Contents/Frameworks/App.framework/Resources/"))
        << root;
    EXPECT_TRUE(root.ends_with("/assets/pets")) << root;
    EXPECT_EQ(root, "/Applications/X.app/Contents/Frameworks/App.framework/Resources/" +
                        std::string(kBundleAssetFolder) + "/assets/pets");
}

TEST(BuiltinPetsRoot, OutsideABundleUsesTheShareFolderBesideTheExecutablesFolder) {
    EXPECT_EQ(builtinPetsRootFor("/usr/bin/kibbo"), "/usr/bin/../share/kibbo/assets/pets");
    EXPECT_EQ(builtinPetsRootFor("/work/main/build/bin/kibbo"),
              "/work/main/build/bin/../share/kibbo/assets/pets");
    // Only a folder named exactly .../Contents/MacOS counts as a bundle.
    EXPECT_EQ(builtinPetsRootFor("/opt/Contents/MacOSX/kibbo"),
              "/opt/Contents/MacOSX/../share/kibbo/assets/pets");
    EXPECT_EQ(builtinPetsRootFor("/opt/MacOS/kibbo"), "/opt/MacOS/../share/kibbo/assets/pets");
}

TEST(BuiltinPetsRoot, RunningExecutableUsesItsOwnFolder) {
    char buffer[4096];
    // readlink writes no terminating null, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::string folder = exe.substr(0, exe.rfind('/'));
    EXPECT_EQ(builtinPetsRoot(), folder + "/../share/kibbo/assets/pets");
}

}  // namespace
}  // namespace kibbo
