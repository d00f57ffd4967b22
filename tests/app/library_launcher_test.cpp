/*
 * Checks that LibraryLauncher keeps to one library window: opens that overlap share one creation,
 * a live window is shown again, and a window that has gone is replaced. The fake windows write
 * each create, show and hide to the journal, whose order the tests compare.
 */
#include "app/pet_window/library_launcher.h"

#include "core/async/manual_loop.h"
#include "fake_facilities.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

class LibraryLauncherTest : public testing::Test {
  protected:
    ManualLoop loop;
    test::Journal journal;
    WindowChannelRegistry channels;
    // Built from the journal and the channels, so both are declared above it.
    test::FakeMultiWindow windows{journal, channels, ""};
    LibraryLauncher launcher{windows};
};

TEST_F(LibraryLauncherTest, TwoQuickOpensCreateOneWindow) {
    // Holds the creation open, so the second open() comes while the first is in flight.
    windows.createGate.emplace();
    auto first = launcher.open();
    auto second = launcher.open();
    loop.flush();
    // The text is not used as the window's id: the journal shows window 1.
    windows.createGate->complete("ignored");
    loop.runUntilIdle();
    first.value();
    second.value();
    EXPECT_EQ(windows.created.size(), 1u);
    EXPECT_EQ(journal, (test::Journal{"windows.create main_window shown", "windows.show 1"}));
}

TEST_F(LibraryLauncherTest, OpeningAgainShowsTheSameWindowAndAGoneWindowIsCreatedAnew) {
    launcher.open();
    loop.runUntilIdle();
    launcher.open();
    loop.runUntilIdle();
    EXPECT_EQ(windows.created.size(), 1u);
    EXPECT_EQ(journal.back(), "windows.show 1");

    // The launcher still remembers the old id, and showing that would reach no window.
    windows.live = {"0"};  // the library window's engine ended
    launcher.open();
    loop.runUntilIdle();
    ASSERT_EQ(windows.created.size(), 2u);
    EXPECT_EQ(launcher.windowId(), windows.created[1].id);
    EXPECT_EQ(journal.back(), "windows.show " + windows.created[1].id);
}

TEST_F(LibraryLauncherTest, AFailedOpenIsNotKeptAsTheOneInFlight) {
    windows.createFailure["main_window"] = "out of engines";
    auto failed = launcher.open();
    loop.runUntilIdle();
    EXPECT_THROW(failed.value(), std::runtime_error);
    // If the failed future were kept, the next open() would return the old error although creation
    // works again.
    windows.createFailure.clear();
    auto next = launcher.open();
    loop.runUntilIdle();
    next.value();
    EXPECT_EQ(windows.created.size(), 1u);
}

TEST_F(LibraryLauncherTest, HideIfOpenHidesOnlyALiveWindow) {
    // Never opened: there is no id to hide.
    launcher.hideIfOpen();
    loop.runUntilIdle();
    EXPECT_TRUE(journal.empty());
    launcher.open();
    loop.runUntilIdle();
    launcher.hideIfOpen();
    loop.runUntilIdle();
    EXPECT_EQ(journal.back(), "windows.hide 1");
    // The id is remembered but no longer live, so no hide is sent.
    windows.live = {"0"};
    journal.clear();
    launcher.hideIfOpen();
    loop.runUntilIdle();
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace kibbo
