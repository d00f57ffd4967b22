/*
 * Runs PetInstaller against a fake transport and a real temporary folder, and checks what is on
 * disk, in the log and in the list of requested URLs after an attempt. A test registers a package
 * with servePackage, starts an install, and drains the manual loop until the returned future is
 * ready. Files gather in a staging folder under the pets root and then replace the installed
 * package by renames, so the tests look at both places. Faults, planted links, a withdrawn wish
 * and a killed process are put in the way to see that the installed package and anything outside
 * the root survive.
 */
#include "services/pet_installer.h"

#include "core/async/manual_loop.h"
#include "core/file_calls.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/delivery_fixture.h"
#include "services/pet_library.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kibbo {
namespace {

namespace fs = std::filesystem;
using test::FakeDownloadTransport;
using Fault = FakeDownloadTransport::Fault;
using Lines = std::vector<std::string>;

// One installer over one root and one transport, shared by the successive installs of a test.
// Staged files, log lines, requested URLs and progress entries therefore carry over from one
// install to the next unless the test clears them.
class PetInstallerTest : public testing::Test {
  protected:
    // Drives an install to its end in one drain of the loop, so it suits attempts that need no
    // outside event. A stalled download would leave the future unready and fail the EXPECT; tests
    // with a stall call the installer directly. The check is an EXPECT because ASSERT cannot be
    // used in a function that returns a value, and value() is read only once the future is ready.
    bool install(const CustomAssets& assets, PetOrigin origin = PetOrigin::custom) {
        Future<bool> done = installer.install(
            assets, [this] { return wanted; }, origin,
            [this](std::int64_t d, std::int64_t t) {
                progress.push_back(std::to_string(d) + "/" + std::to_string(t));
            });
        loop.runUntilIdle();
        EXPECT_TRUE(done.isReady());
        return done.isReady() && done.value();
    }
    // Where an unfinished attempt keeps its verified files. The folder outlives a failed attempt,
    // which is what lets the next one resume.
    std::string staging(const std::string& id) const { return root + "/.downloading/" + id; }
    bool installedComplete(const std::string& id, PetOrigin origin = PetOrigin::custom) const {
        return PetInstaller::isComplete(root + "/" + id, id, origin);
    }
    // Gives an empty string for a path the package does not list, so a mistyped path in a test
    // would attach a fault to no real download.
    std::string urlOf(const CustomAssets& a, const std::string& path) const {
        for (const CustomAsset& f : a.files) {
            if (f.path == path) {
                return f.url;
            }
        }
        return "";
    }

    ManualLoop loop;
    LogCapture log;
    test::TempDir dir;
    // Declaration order matters from here on: root is built from dir, and installer from root and
    // transport, so those must come first. They are also destroyed after the installer that was
    // built from them.
    std::string root = dir / "pets";
    FakeDownloadTransport transport;
    PetInstaller installer{root, transport};
    bool wanted = true;
    std::vector<std::string> progress;
};

TEST_F(PetInstallerTest, InstallsVerifiedPackageAndLeavesNoWorkingFolders) {
    CustomAssets assets =
        servePackage(transport, "custom-mimi", test::smallPackage("custom-mimi", "custom"));
    ASSERT_TRUE(install(assets));
    EXPECT_TRUE(installedComplete("custom-mimi"));
    EXPECT_EQ(test::fileContent(root + "/custom-mimi/voices/v/stand-1.wav"), "wave 1");
    EXPECT_FALSE(test::exists(staging("custom-mimi")));
    EXPECT_FALSE(test::exists(root + "/.old-custom-mimi"));
    // Progress counts files, not bytes: the package has four, and the callback runs once after
    // each.
    EXPECT_EQ(progress, (Lines{"1/4", "2/4", "3/4", "4/4"}));
    EXPECT_EQ(log.linesOf("kibbo.install"), (Lines{"kibbo.install: custom-mimi installed"}));
    // The library takes it as an installed custom pet.
    PetLibrary library(dir / "none", root);
    // The builtin root given here does not exist, so the single pet found must come from the
    // installer's root.
    ASSERT_EQ(library.scan().size(), 1u);
}

// Each way a server goes wrong ends the attempt with its "next time" line, keeps the
// files already verified, leaves the installed package alone, and the next attempt
// fetches only what is missing.
TEST_F(PetInstallerTest, BrokenDownloadsLeaveTheInstalledPackageAndResume) {
    struct Case {
        Fault fault;
        std::string line;
    };
    // The fault hits stand.mp4 in each case, and the log line names that file with the reason. The
    // list covers a body that ends early, full-looking bytes that fail the check, an HTTP error
    // and a server that goes silent.
    const std::vector<Case> cases = {
        {Fault::shortBody, "stand.mp4: short body; next time"},
        {Fault::wrongBytes, "stand.mp4: size or sha256 does not match; next time"},
        {Fault::notFound, "stand.mp4: HTTP 404; next time"},
        {Fault::stall, "stand.mp4: no answer within 30000 ms; next time"},
    };
    const std::string id = "custom-mimi";
    ASSERT_TRUE(install(servePackage(transport, id, test::smallPackage(id, "custom", "1"), "1")));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Version 2 has a different cover text from version 1, so reading cover.png later tells
        // which version a folder holds.
        CustomAssets next = servePackage(transport, id, test::smallPackage(id, "custom", "2"), "2");
        transport.faults = {{urlOf(next, "stand.mp4"), c.fault}};
        transport.asked.clear();
        log.clear();
        // Called without the helper because the stall case is still pending after the first drain.
        // timeOutStalled() then ends the silent request, and the second drain carries that failure
        // through to the future.
        Future<bool> done = installer.install(
            next, [] { return true; }, PetOrigin::custom);
        loop.runUntilIdle();
        transport.timeOutStalled();
        loop.runUntilIdle();
        ASSERT_TRUE(done.isReady());
        EXPECT_FALSE(done.value());
        EXPECT_EQ(log.linesOf("kibbo.install"), (Lines{"kibbo.install: " + c.line}));
        EXPECT_EQ(test::fileContent(root + "/" + id + "/cover.png"), "cover of " + id + " v1");
        EXPECT_TRUE(installedComplete(id));
        // The verified v2 cover waits in staging while the installed folder still shows v1. The
        // failed clip must not be there under its final name, or the next attempt could take it
        // for a finished file.
        EXPECT_EQ(test::fileContent(staging(id) + "/cover.png"), "cover of " + id + " v2");
        EXPECT_FALSE(test::exists(staging(id) + "/stand.mp4"));

        transport.faults.clear();
        transport.asked.clear();
        ASSERT_TRUE(install(next));
        // With the fault gone the retry asks for the clip alone; cover.png, staged above as v2, is
        // not fetched twice.
        EXPECT_EQ(transport.asked, (Lines{urlOf(next, "stand.mp4")}));
        EXPECT_EQ(test::fileContent(root + "/" + id + "/cover.png"), "cover of " + id + " v2");
        // Back to version 1 for the next case.
        ASSERT_TRUE(
            install(servePackage(transport, id, test::smallPackage(id, "custom", "1"), "1")));
    }
}

TEST_F(PetInstallerTest, PruningRemovesStraysAndLinksWithoutFollowingThem) {
    const std::string id = "custom-mimi";
    CustomAssets assets = servePackage(transport, id, test::smallPackage(id, "custom"));
    // Outside the root: a folder and a file that must survive untouched.
    const std::string outside = dir / "outside";
    fs::create_directories(outside + "/inner");
    test::writeFile(outside + "/inner/keep.txt", "mine");
    test::writeFile(outside + "/stand.mp4", "not a clip");
    fs::create_directories(staging(id) + "/voices");
    test::writeFile(staging(id) + "/old-extra.mp4", "old");
    test::writeFile(staging(id) + "/cover.png.part", "half");
    // A link where a listed folder goes, one where a listed file goes, one to a folder.
    fs::create_directory_symlink(outside, staging(id) + "/voices/v");
    // Writing through this link would overwrite the file outside the root with the downloaded
    // clip.
    fs::create_symlink(outside + "/stand.mp4", staging(id) + "/stand.mp4");
    fs::create_directory_symlink(outside + "/inner", staging(id) + "/inner");

    ASSERT_TRUE(install(assets));
    EXPECT_TRUE(installedComplete(id));
    // Staging becomes the installed folder by rename, so whatever pruning had missed there would
    // now show up under the pet's own folder. That is why the strays are looked for here and not
    // in staging.
    EXPECT_FALSE(fs::is_symlink(root + "/" + id + "/stand.mp4"));
    EXPECT_FALSE(test::exists(root + "/" + id + "/old-extra.mp4"));
    EXPECT_FALSE(test::exists(root + "/" + id + "/cover.png.part"));
    EXPECT_FALSE(test::exists(root + "/" + id + "/inner"));
    EXPECT_EQ(test::fileContent(outside + "/inner/keep.txt"), "mine");
    EXPECT_EQ(test::fileContent(outside + "/stand.mp4"), "not a clip");
    // This file would appear if the installer had written voices/v/stand-1.wav through the planted
    // folder link.
    EXPECT_FALSE(test::exists(outside + "/stand-1.wav"));
}

TEST_F(PetInstallerTest, StagingRootPlantedAsLinkIsReplacedNotFollowed) {
    const std::string id = "custom-mimi";
    const std::string outside = dir / "outside";
    // The link target already has a folder with the pet's id, so an installer that followed the
    // link would prune or fill a real folder and lose "precious".
    fs::create_directories(outside + "/" + id);
    test::writeFile(outside + "/" + id + "/precious", "mine");
    fs::create_directories(root);
    fs::create_directory_symlink(outside, root + "/.downloading");
    ASSERT_TRUE(install(servePackage(transport, id, test::smallPackage(id, "custom"))));
    EXPECT_EQ(test::fileContent(outside + "/" + id + "/precious"), "mine");
    EXPECT_EQ(fs::directory_iterator(outside + "/" + id)->path().filename(), "precious");
}

// The downloads themselves succeed here, since the served list matches the served bytes. The
// refusal comes from the completeness check on the assembled package, which compares id, origin
// and clips with what was asked for, and it gives the same log line for the four cases.
TEST_F(PetInstallerTest, IncompleteOrForeignPackageIsNotInstalled) {
    struct Case {
        const char* why;
        test::PackageFiles files;
        PetOrigin origin;
    };
    test::PackageFiles noClip = test::smallPackage("custom-a", "custom");
    noClip.erase("stand.mp4");
    test::PackageFiles otherId = test::smallPackage("custom-b", "custom");
    const std::vector<Case> cases = {
        {"paid package through the custom path", test::smallPackage("custom-a", "paid"),
         PetOrigin::custom},
        {"clip missing", noClip, PetOrigin::custom},
        {"pet.json names another pet", otherId, PetOrigin::custom},
        {"custom package asked as paid", test::smallPackage("custom-a", "custom"), PetOrigin::paid},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(install(servePackage(transport, "custom-a", c.files), c.origin)) << c.why;
        EXPECT_EQ(
            log.linesOf("kibbo.install"),
            (Lines{"kibbo.install: custom-a: the delivered files do not make a complete pet"}))
            << c.why;
        EXPECT_FALSE(test::exists(root + "/custom-a")) << c.why;
    }
}

TEST_F(PetInstallerTest, NoLongerWantedStopsBeforeTheNextFile) {
    CustomAssets assets =
        servePackage(transport, "custom-mimi", test::smallPackage("custom-mimi", "custom"));
    // The second file hangs, which holds the install at a known point: one file done, one in
    // flight, the rest not yet asked for. The flag is flipped there, and the count of 2 below
    // shows that no third request followed.
    transport.faults[assets.files[1].url] = Fault::stall;
    Future<bool> done = installer.install(
        assets, [this] { return wanted; }, PetOrigin::custom);
    loop.runUntilIdle();
    wanted = false;
    transport.timeOutStalled();
    loop.runUntilIdle();
    ASSERT_TRUE(done.isReady());
    EXPECT_FALSE(done.value());
    EXPECT_EQ(transport.asked.size(), 2u);
}

// The process killed at each rename of an install over an older package: the next
// start's recovery leaves the library with one whole package, old or new.
TEST_F(PetInstallerTest, KilledAtAnyRenameLosesNoInstalledPet) {
    const std::string id = "custom-mimi";
    ASSERT_TRUE(install(servePackage(transport, id, test::smallPackage(id, "custom", "1"), "1")));
    CustomAssets next = servePackage(transport, id, test::smallPackage(id, "custom", "2"), "2");
    std::vector<std::string> outcomes;
    // killAt is the number of the rename that dies. With six renames in an install, rounds 1 to 6
    // are killed and round 7 runs through and leaves the loop; the bound of 8 leaves room for one
    // more rename.
    for (int killAt = 1; killAt <= 8; ++killAt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // These are static so that the lambda below can use them without a capture. The
            // counter starts at 0 in each round because the increments happen in the child's copy
            // of the memory, not in the parent's.
            static int renames = 0;
            static int fatal = 0;
            fatal = killAt;
            static FileCalls calls = systemFileCalls();
            calls.rename = [](const char* from, const char* to) {
                // The kill comes before the real rename, so rename number killAt has not happened.
                // SIGKILL cannot be caught, so no destructor or handler tidies up behind it.
                if (++renames == fatal) {
                    ::raise(SIGKILL);
                }
                return systemFileCalls().rename(from, to);
            };
            replaceFileCalls(&calls);
            ManualLoop childLoop;
            Future<bool> done = installer.install(
                next, [] { return true; }, PetOrigin::custom);
            childLoop.runUntilIdle();
            ::_exit(done.isReady() && done.value() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // Plays the part of the next program start: it gets nothing but the root and must work
        // from what the killed process left on disk.
        PetInstaller::recoverSwaps(root);
        ASSERT_TRUE(installedComplete(id)) << "killed at rename " << killAt;
        const std::string cover = test::fileContent(root + "/" + id + "/cover.png").value_or("");
        // The last two characters of the cover text are its version, so "cover of custom-mimi v1"
        // after a kill is recorded as "killed v1".
        outcomes.push_back(std::string(killed ? "killed " : "ran ") +
                           cover.substr(cover.size() - 2));
        EXPECT_FALSE(test::exists(root + "/.old-" + id));
        if (!killed) {
            break;
        }
        // Back to the old package for the next round.
        ASSERT_TRUE(
            install(servePackage(transport, id, test::smallPackage(id, "custom", "1"), "1")));
    }
    // Every rename point was reached (four files, then the two of the swap) and the run
    // without a kill installed the new package.
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), "ran v2");
    EXPECT_GE(outcomes.size(), 7u);
}

}  // namespace
}  // namespace kibbo
