/*
 * Checks a registry that numbers texture sources, finds them by id and tells subscribers when an
 * id has something new. Notifications are queued for the GUI thread instead of being made inside
 * the call, so a test acts, runs the event loop with deliver(), and then reads the calls counter.
 * Marks made while a notification is still queued merge into it, which is why most counts depend
 * on where deliver() stands.
 */
#include "platform/qt_texture_registry.h"

#include "qt_test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kibbo {
namespace {

// The tests look only at ids, lifetimes and notifications, so no pixels are needed.
class NoFrames : public seethru::TextureSource {
  public:
    seethru::PixelBufferRef copyPixelBuffer() override { return nullptr; }
};

class QtTextureRegistryTest : public testing::Test {
  protected:
    std::shared_ptr<QtTextureRegistry> registry = std::make_shared<QtTextureRegistry>();
    // The registry keeps only a weak reference, so this member is what keeps the source alive
    // during a test.
    std::shared_ptr<NoFrames> clip = std::make_shared<NoFrames>();
    int calls = 0;

    // Lets every notification queued so far arrive.
    void deliver() { test::spinEvents(); }
    Subscription count(std::int64_t id) {
        return registry->onFrame(id, [this] { ++calls; });
    }
};

TEST_F(QtTextureRegistryTest, IdsCountFromOneAndSourcesAreHeldWeakly) {
    auto other = std::make_shared<NoFrames>();
    EXPECT_EQ(registry->registerTexture(clip), 1);
    EXPECT_EQ(registry->registerTexture(other), 2);
    EXPECT_EQ(registry->source(1), clip);
    EXPECT_EQ(registry->source(3), nullptr);
    // This was the only owner, so id 2 finds nothing although it was never unregistered.
    other.reset();
    EXPECT_EQ(registry->source(2), nullptr) << "the owner decides the lifetime";
    registry->unregisterTexture(1);
    EXPECT_EQ(registry->source(1), nullptr);
    EXPECT_EQ(registry->registerTexture(clip), 3) << "ids are never reused";
}

TEST_F(QtTextureRegistryTest, MarksBeforeTheNotificationArrivesAreFoldedIntoOne) {
    const std::int64_t id = registry->registerTexture(clip);
    Subscription subscription = count(id);
    // Registering queues a notification of its own; it is delivered and cleared here so that only
    // the marks below are counted.
    deliver();
    calls = 0;
    for (int i = 0; i < 5; ++i) {
        registry->markFrameAvailable(id);
    }
    EXPECT_EQ(calls, 0) << "never inside markFrameAvailable";
    deliver();
    EXPECT_EQ(calls, 1);
    // Once delivered, a notification no longer absorbs marks: the next one queues a new call.
    registry->markFrameAvailable(id);
    deliver();
    EXPECT_EQ(calls, 2);
}

TEST_F(QtTextureRegistryTest, RegisteringAndUnregisteringNotifyMarksOfUnknownIdsDoNot) {
    // Subscribing works before the id exists; 1 is the id the first registration will give.
    Subscription subscription = count(1);
    registry->markFrameAvailable(1);
    deliver();
    EXPECT_EQ(calls, 0) << "not registered yet";
    registry->registerTexture(clip);
    deliver();
    EXPECT_EQ(calls, 1);
    registry->unregisterTexture(1);
    deliver();
    EXPECT_EQ(calls, 2);
    registry->markFrameAvailable(1);
    // Unregistering an id that is already gone notifies nobody, so the count stays at 2.
    registry->unregisterTexture(1);
    deliver();
    EXPECT_EQ(calls, 2);
}

TEST_F(QtTextureRegistryTest, EndedSubscriptionsAndAGoneRegistryHearNothing) {
    const std::int64_t id = registry->registerTexture(clip);
    Subscription ended = count(id);
    ended.cancel();
    Subscription outlives = count(id);
    registry->markFrameAvailable(id);
    // The second subscription is still active, so it stays silent only because the registry is
    // gone.
    registry.reset();  // with a notification on its way
    deliver();
    EXPECT_EQ(calls, 0);
    outlives.cancel();  // harmless after the registry
}

// Ticker threads mark at once, from many threads; every call arrives on the GUI thread, at
// least one after the last mark, and never more than one per mark.
TEST_F(QtTextureRegistryTest, MarksFromOtherThreadsArriveOnTheGuiThread) {
    const std::int64_t id = registry->registerTexture(clip);
    deliver();
    // Atomic because it would be raised on a ticker thread exactly when the rule fails; calls can
    // stay a plain int as long as the rule holds.
    std::atomic<int> offThread = 0;
    Subscription subscription = registry->onFrame(id, [&] {
        ++calls;
        if (QThread::currentThread() != qApp->thread()) {
            ++offThread;
        }
    });
    constexpr int kThreads = 4, kMarks = 200;
    std::atomic<int> finished = 0;
    std::vector<std::thread> tickers;
    for (int t = 0; t < kThreads; ++t) {
        tickers.emplace_back([this, id, &finished] {
            for (int i = 0; i < kMarks; ++i) {
                registry->markFrameAvailable(id);
            }
            ++finished;
        });
    }
    // Deliveries run while the threads still mark.
    test::spinUntil([&] { return finished == kThreads; });
    // Joining before the spin above would block the GUI thread, and nothing could be delivered
    // while the threads mark.
    for (std::thread& ticker : tickers) {
        ticker.join();
    }
    // Picks up a notification still queued when the spin ended, so the last marks are counted too.
    deliver();
    EXPECT_GE(calls, 1);
    // At most 4 * 200 = 800: the notification from registering was delivered before the
    // subscription began.
    EXPECT_LE(calls, kThreads * kMarks);
    EXPECT_EQ(offThread, 0);
}

}  // namespace
}  // namespace kibbo
