/*
 * Checks that a coroutine waiting on a promise resumes from the loop, not inside complete: 41
 * becomes 42 after the flush.
 */
#include "core/async/manual_loop.h"
#include "core/async/stream.h"
#include "core/observable.h"

#include <gtest/gtest.h>

namespace kibbo {
namespace {
Future<int> addOne(Future<int> f) { co_return co_await f + 1; }
}  // namespace

TEST(Smoke, AwaitsThroughTheLoop) {
    ManualLoop loop;
    Promise<int> p;
    auto f = addOne(p.future());
    p.complete(41);
    EXPECT_FALSE(f.isReady());
    loop.flush();
    ASSERT_TRUE(f.isReady());
    EXPECT_EQ(f.value(), 42);
}
}  // namespace kibbo
