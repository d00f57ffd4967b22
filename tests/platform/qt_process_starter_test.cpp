/*
 * Runs real system programs and follows each through two futures: one for the start, which yields
 * the process or an error, and one for the exit code. Both are settled from Qt's events, so a test
 * keeps a QtLoop alive and spins until they are ready.
 */
#include "platform/qt_process_starter.h"

#include "platform/qt_loop.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {

TEST(QtProcessStarter, RunsTheProgramWithExactlyItsArguments) {
    QtLoop loop;
    QtProcessStarter starter;
    // One argument with a space and a shell character stays one argument.
    auto started = starter.start("/bin/sh", {"-c", "test \"$0\" = 'a b;c' && exit 3", "a b;c"});
    ASSERT_TRUE(test::spinUntil([&] { return started.isReady(); }));
    auto exited = started.value()->exited();
    ASSERT_TRUE(test::spinUntil([&] { return exited.isReady(); }));
    // sh takes the argument after the script as $0, so 3 comes back only if "a b;c" arrived whole;
    // otherwise the test command fails and exit 3 is never reached.
    EXPECT_EQ(exited.value(), 3);
    test::spinEvents();
}

TEST(QtProcessStarter, AProgramThatCannotStartFails) {
    QtLoop loop;
    QtProcessStarter starter;
    auto started = starter.start("/nonexistent/afplay", {"/tmp/a.wav"});
    ASSERT_TRUE(test::spinUntil([&] { return started.isReady(); }));
    EXPECT_THROW(started.value(), std::runtime_error);
    test::spinEvents();  // the failed QProcess deletes itself later
}

TEST(QtProcessStarter, KillTerminatesAndKillingAgainIsHarmless) {
    QtLoop loop;
    QtProcessStarter starter;
    // Sleeping 30 s outlasts the 5 s wait, so only the kill can end it in time.
    auto started = starter.start("/bin/sleep", {"30"});
    ASSERT_TRUE(test::spinUntil([&] { return started.isReady(); }));
    auto process = started.value();
    process->kill();
    auto exited = process->exited();
    ASSERT_TRUE(test::spinUntil([&] { return exited.isReady(); }));
    EXPECT_EQ(exited.value(), -1) << "ended by a signal";
    process->kill();
    test::spinEvents();
}

}  // namespace
}  // namespace kibbo
