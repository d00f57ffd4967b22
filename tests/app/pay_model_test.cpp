/*
 * Drives PayModel through polling, expiry and reordering against a backend whose answers the test
 * gives by hand. Time is virtual: advancing the ManualLoop lets the model's timer send a status
 * query, which FakePayBackend parks as a promise, and the test then answers or refuses it and runs
 * the loop so that the model takes the result in. The order matters, because an answer goes to the
 * front of a queue that stays empty until a query has been sent.
 */
#include "app/main_window/custom_flow/pay_model.h"

#include "core/async/manual_loop.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <deque>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// Each call waits for the test to answer it.
class FakePayBackend : public PayBackend {
  public:
    Future<PayOrder> reorder() override {
        reorders.emplace_back();
        return reorders.back().future();
    }
    Future<PayStatus> status(std::string orderNo) override {
        asked.push_back(orderNo);
        queries.emplace_back();
        return queries.back().future();
    }
    void answer(PayStatus s) {
        // The promise is copied out and popped before it completes, so a query sent during
        // completion joins a queue that has already moved on. A query must be open, since front()
        // of an empty deque is undefined.
        Promise<PayStatus> p = queries.front();
        queries.pop_front();
        p.complete(s);
    }
    void refuse(std::int64_t code, const char* message = "出错了") {
        Promise<PayStatus> p = queries.front();
        queries.pop_front();
        p.fail(CustomFailure(message, code));
    }

    std::vector<std::string> asked;
    std::deque<Promise<PayStatus>> queries;
    std::deque<Promise<PayOrder>> reorders;
};

class PayModelTest : public testing::Test {
  protected:
    void SetUp() override {
        subscription = model->addListener([this] { ++notified; });
        model->start();
    }

    ManualLoop loop;
    LogCapture log;
    FakePayBackend backend;
    // Declared after the loop and the backend, so it is destroyed before them.
    std::unique_ptr<PayModel> model =
        std::make_unique<PayModel>(backend, PayOrder{"KB1", 2990, "http://x/pay/KB1", 300});
    Subscription subscription;
    int notified = 0;
};

TEST_F(PayModelTest, PaidStopsTheTimerAndIsToldOnce) {
    loop.advance(2s);
    backend.answer(PayStatus::paid);
    loop.runUntilIdle();
    EXPECT_TRUE(model->paid());
    const int seen = notified;
    loop.advance(60s);
    EXPECT_EQ(notified, seen);
    EXPECT_EQ(backend.asked.size(), 1u);
}

TEST_F(PayModelTest, StatusAnswersAndFailures) {
    struct Case {
        const char* what;
        std::function<void(FakePayBackend&)> answer;
        bool paid, expired;
        std::optional<std::string> message;
        bool timerRuns;
    };
    // Code 1003 stops the polling with a text of the model's own, not the message refuse() passes,
    // while code 0 changes no flag and polling goes on.
    const std::vector<Case> cases = {
        {"refunded", [](FakePayBackend& b) { b.answer(PayStatus::refunded); }, false, false,
         "订单已退款", false},
        {"expired", [](FakePayBackend& b) { b.answer(PayStatus::expired); }, false, true,
         std::nullopt, false},
        {"failed", [](FakePayBackend& b) { b.answer(PayStatus::failed); }, false, true,
         std::nullopt, false},
        {"sign-in refused", [](FakePayBackend& b) { b.refuse(1003); }, false, false,
         "登录已过期，请重新登录", false},
        {"offline", [](FakePayBackend& b) { b.refuse(0); }, false, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // A backend per case keeps its queries apart from those of the fixture's model, which
        // polls on the same loop.
        FakePayBackend b;
        PayModel m(b, PayOrder{"KB1", 1, "u", 300});
        m.start();
        loop.advance(2s);
        c.answer(b);
        loop.runUntilIdle();
        EXPECT_EQ(m.paid(), c.paid) << c.what;
        EXPECT_EQ(m.expired(), c.expired) << c.what;
        EXPECT_EQ(m.message(), c.message) << c.what;
        loop.advance(2s);
        EXPECT_EQ(b.asked.size(), c.timerRuns ? 2u : 1u) << c.what;
        m.dispose();
    }
}

TEST_F(PayModelTest, AStatusForAReplacedOrderOrAfterDisposalIsDropped) {
    loop.advance(2s);  // query for KB1 in flight
    backend.answer(PayStatus::expired);
    loop.runUntilIdle();
    ASSERT_TRUE(model->expired());
    model->refresh();
    backend.reorders.front().complete(PayOrder{"KB2", 2990, "u2", 300});
    loop.runUntilIdle();
    loop.advance(2s);
    ASSERT_EQ(backend.asked.back(), "KB2");
    model->dispose();
    const int seen = notified;
    // Answers the KB2 query that was still open when the model was disposed.
    backend.answer(PayStatus::paid);
    loop.runUntilIdle();
    EXPECT_EQ(notified, seen);
    model.reset();
    loop.runUntilIdle();
}

TEST_F(PayModelTest, RefreshOfAnAlreadyPaidRequestCountsAsPaid) {
    loop.advance(2s);
    backend.answer(PayStatus::expired);
    loop.runUntilIdle();
    model->refresh();
    // Code 5011 fails the reorder, yet the model must end as paid with its earlier expiry cleared.
    backend.reorders.front().fail(CustomFailure("已支付", 5011));
    loop.runUntilIdle();
    EXPECT_TRUE(model->paid());
    EXPECT_FALSE(model->expired());
    EXPECT_FALSE(model->refreshing());
}

}  // namespace
}  // namespace kibbo
