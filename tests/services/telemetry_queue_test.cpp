/*
 * Runs a TelemetryQueue against a temporary folder, a scripted sender and a hand-driven loop, and
 * compares three views of it: the records pending in memory, the lines of telemetry.jsonl and the
 * batches that reached the sender. The fixture's open() ties a queue to the folder and to the
 * Sender, which keeps each batch with an open promise. A test answers by completing that promise,
 * or sets one standing answer beforehand. Deliveries and the minute timer are then moved on by
 * running or advancing the loop.
 */
#include "services/telemetry_queue.h"

#include "core/async/manual_loop.h"
#include "core/local_time.h"
#include "core/log.h"
#include "core/temp_dir.h"
#include "services/uuid_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kibbo {
namespace {

using namespace std::chrono_literals;

// The sender's script: each batch is kept with the promise that answers it.
struct Sender {
    struct Batch {
        Json records;
        Promise<ApiResult> answer;
    };
    // When set, every batch is answered at once with it.
    std::optional<ApiResult> always;
    std::vector<Batch> batches;

    // The returned function holds a pointer to this Sender, so the Sender must stay in place and
    // outlive the queue that calls it.
    TelemetryQueue::Send send() {
        return [this](Json records) {
            // The batch is stored before it is answered, so a test can look at its records
            // whichever way the answer comes.
            batches.push_back(Batch{std::move(records), {}});
            if (always) {
                // Completed before its future is handed out, so the queue receives a future that
                // already has its answer.
                batches.back().answer.complete(*always);
            }
            return batches.back().answer.future();
        };
    }
    std::vector<std::size_t> sizes() const {
        std::vector<std::size_t> out;
        for (const Batch& b : batches) {
            out.push_back(b.records.size());
        }
        return out;
    }
};

class TelemetryQueueTest : public testing::Test {
  protected:
    // Each call builds a new queue over the same folder, which loads what an earlier queue left in
    // the file. That is how a test plays a restart.
    std::unique_ptr<TelemetryQueue> open() {
        return std::make_unique<TelemetryQueue>(dir.path(), sender.send());
    }
    // The records of the file, each line parsed (a line that is no JSON fails the test).
    std::vector<Json> fileRecords() {
        std::vector<Json> out;
        // A file without readable content counts as empty and gives no records.
        std::istringstream in(test::fileContent(dir / "telemetry.jsonl").value_or(""));
        // getline also returns a last line that has no newline, so a torn tail is parsed too and
        // fails the test.
        for (std::string line; std::getline(in, line);) {
            std::optional<Json> record = parseJson(line);
            EXPECT_TRUE(record.has_value()) << line;
            if (record) {
                out.push_back(*record);
            }
        }
        return out;
    }
    // The fiftieth pending record starts a delivery, so a test that only wants to fill the queue
    // beyond that disposes it first.
    void trackMany(TelemetryQueue& queue, int count) {
        for (int i = 0; i < count; ++i) {
            queue.track("heartbeat");
        }
    }
    // Ends in a newline so that calls can be joined into a file's text. The default name is one
    // the queue accepts; "dance" is one it does not.
    static std::string line(const std::string& uid, const std::string& name = "heartbeat") {
        return Json{{"uid", uid}, {"name", name}, {"ts", 1}}.dump() + "\n";
    }

    // Members are destroyed in reverse order, so the log capture goes last. Queues are locals of
    // the test body and are gone before any of these.
    LogCapture log;
    ManualLoop loop;
    test::TempDir dir;
    Sender sender;
};

TEST_F(TelemetryQueueTest, RecordsCarryAUidTheTimeAndOnlyTheGivenFields) {
    auto queue = open();
    // An empty props object is left out: the first record is expected below without a "props" key.
    queue->track("interact", "builtin-vemira", Json::object());
    queue->track("voice_change", "builtin-vemira", Json{{"voice", "soft"}});
    queue->track("app_start", std::nullopt, Json{{"version", "1.0.6"}});
    // An unknown name adds no record, so four calls leave three records and one log line.
    queue->track("dance");
    EXPECT_EQ(log.linesOf("kibbo.telemetry"),
              std::vector<std::string>{"kibbo.telemetry: unknown event dance not recorded"});

    std::vector<Json> records = fileRecords();
    ASSERT_EQ(records.size(), 3u);
    // The loop's clock has not been moved since the records were made, so all three must carry
    // exactly this time.
    const std::int64_t now = toEpochMs(loop.now());
    for (const Json& r : records) {
        EXPECT_TRUE(test::isLowerUuidV4(r["uid"].get<std::string>())) << r;
        EXPECT_EQ(r["ts"], now);
    }
    EXPECT_NE(records[0]["uid"], records[1]["uid"]);
    // The whole object is compared, so a stray extra field would fail. The uid differs on each run
    // and is therefore taken from the record itself.
    EXPECT_EQ(records[0], (Json{{"uid", records[0]["uid"]},
                                {"name", "interact"},
                                {"ts", now},
                                {"pet_id", "builtin-vemira"}}));
    EXPECT_EQ(records[1]["props"], (Json{{"voice", "soft"}}));
    EXPECT_EQ(records[2], (Json{{"uid", records[2]["uid"]},
                                {"name", "app_start"},
                                {"ts", now},
                                {"props", {{"version", "1.0.6"}}}}));
    EXPECT_EQ(queue->pendingCount(), 3u);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "telemetry.jsonl").c_str(), &info), 0);
    // The mask removes the file type bits from st_mode; what remains must be read and write for
    // the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TelemetryQueueTest, TheFiftiethRecordStartsADeliveryUnlessDisposed) {
    sender.always = ApiOk{Json{{"stored", 50}}};
    auto queue = open();
    // One short of the threshold: nothing may go out, however long the loop runs. The next record
    // makes it 50 and sends all of them as one batch.
    trackMany(*queue, 49);
    loop.runUntilIdle(1s);
    EXPECT_TRUE(sender.batches.empty());
    queue->track("heartbeat");
    loop.runUntilIdle(1s);
    EXPECT_EQ(sender.sizes(), std::vector<std::size_t>{50});
    EXPECT_EQ(queue->pendingCount(), 0u);
    EXPECT_TRUE(fileRecords().empty());

    // Sixty further records would cross the threshold again, but a disposed queue only writes them
    // down, so the batch count stays at one.
    queue->dispose();
    trackMany(*queue, 60);
    loop.runUntilIdle(1s);
    EXPECT_EQ(sender.batches.size(), 1u);
    EXPECT_EQ(fileRecords().size(), 60u) << "records after dispose still reach the file";
}

TEST_F(TelemetryQueueTest, StartFlushesNowAndEveryMinuteUntilDisposed) {
    // A success with a null body is enough; the queue does not need a "stored" count to drop what
    // it sent.
    sender.always = ApiOk{nullptr};
    auto queue = open();
    queue->track("app_start");
    queue->start();
    loop.runUntilIdle(1s);
    EXPECT_EQ(sender.batches.size(), 1u);
    queue->track("heartbeat");
    // 59 seconds bring no second batch; one more completes the minute and sends the waiting
    // heartbeat.
    loop.advance(59s);
    EXPECT_EQ(sender.batches.size(), 1u);
    loop.advance(1s);
    EXPECT_EQ(sender.batches.size(), 2u);
    // A record is left pending on purpose: without one, the quiet ten minutes below would prove
    // nothing.
    queue->track("heartbeat");
    queue->dispose();
    loop.advance(10min);
    EXPECT_EQ(sender.batches.size(), 2u);
    queue->start();
    loop.advance(10min);
    EXPECT_EQ(sender.batches.size(), 2u) << "a disposed queue does not start again";
}

TEST_F(TelemetryQueueTest, ManyPendingRecordsGoOutInBatchesOfTwoHundredInOneFlush) {
    auto queue = open();
    queue->dispose();  // no flush by threshold while filling
    trackMany(*queue, 450);
    sender.always = ApiOk{nullptr};
    // Disposing stops the deliveries the queue starts by itself, while a flush asked for by hand
    // still sends.
    Future<void> flush = queue->flush();
    loop.runUntilIdle(1s);
    ASSERT_TRUE(flush.isReady());
    // 450 records are cut as 200 + 200 + 50, all before the one flush future is ready.
    EXPECT_EQ(sender.sizes(), (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(TelemetryQueueTest, OfflineKeepsTheBatchARefusedOneIsDroppedAndAFailingSenderIsOffline) {
    // One way for a delivery to end: `left` is how many of the three records must remain, `logged`
    // the exact log lines.
    struct Row {
        const char* name;
        std::function<Future<ApiResult>(Json)> send;
        std::size_t left;
        std::vector<std::string> logged;
    };
    // Only a refusal by the API (ApiError) drops the batch, with a log line. An offline answer, a
    // sender that throws before returning a future and a future that fails all keep the three
    // records and log nothing.
    const std::vector<Row> rows = {
        {"offline",
         [](Json) { return readyFuture(ApiResult(ApiOffline{"connection refused"})); },
         3,
         {}},
        {"serverError", [](Json) { return readyFuture(ApiResult(ApiOffline{"HTTP 502"})); }, 3, {}},
        {"throws", [](Json) -> Future<ApiResult> { throw std::runtime_error("boom"); }, 3, {}},
        {"fails",
         [](Json) {
             return failedFuture<ApiResult>(std::make_exception_ptr(std::runtime_error("x")));
         },
         3,
         {}},
        {"refused",
         [](Json) {
             return readyFuture(ApiResult(ApiError{1001, "格式不对", Json{{"field", "events"}}}));
         },
         0,
         {"kibbo.telemetry: batch of 3 refused (1001 格式不对); dropped"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder of its own for each row, and a cleared log, so that records and lines of one
        // row do not show up in the next.
        test::TempDir folder;
        log.clear();
        TelemetryQueue queue(folder.path(), row.send);
        trackMany(queue, 3);
        Future<void> flush = queue.flush();
        loop.runUntilIdle(1s);
        ASSERT_TRUE(flush.isReady());
        // The flush ends without an error even when the sender threw, so its caller has no
        // exception to handle.
        EXPECT_FALSE(flush.hasError());
        EXPECT_EQ(queue.pendingCount(), row.left);
        EXPECT_EQ(log.linesOf("kibbo.telemetry"), row.logged);
        // What stays is still on file for the next start.
        EXPECT_EQ(TelemetryQueue(folder.path(), row.send).pendingCount(), row.left);
    }
}

TEST_F(TelemetryQueueTest, RecordsMadeWhileABatchIsOutStayAndFlushesShareOneDelivery) {
    auto queue = open();
    trackMany(*queue, 2);
    // Both flushes are asked for before the loop runs and before any answer, so the second has to
    // join the first instead of sending the same two records twice.
    Future<void> first = queue->flush();
    Future<void> second = queue->flush();
    loop.runUntilIdle(1s);
    ASSERT_EQ(sender.batches.size(), 1u) << "a second flush joins the running one";
    // Tracked while the first batch is still out: its success must remove only the two records
    // that were sent, not this one.
    queue->track("logout");
    sender.batches[0].answer.complete(ApiOk{nullptr});
    // The record made meanwhile goes in a second batch of the same pass.
    loop.runUntilIdle(1s);
    ASSERT_EQ(sender.batches.size(), 2u);
    EXPECT_EQ(sender.batches[1].records.size(), 1u);
    EXPECT_EQ(sender.batches[1].records[0]["name"], "logout");
    // The second batch ends offline. Both futures still become ready, and only the logout record
    // stays on file; the two delivered ones are gone.
    sender.batches[1].answer.complete(ApiOffline{"gone"});
    loop.runUntilIdle(1s);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    ASSERT_EQ(fileRecords().size(), 1u);
    EXPECT_EQ(fileRecords()[0]["name"], "logout");
}

TEST_F(TelemetryQueueTest, LoadingKeepsValidLinesAndATornLastLineDoesNotSpoilTheNextRecord) {
    // Only "a" and "c" are valid. Between them stand a blank line, broken JSON, an unknown event
    // name, an array and a uid that is a number; the last line is cut off and has no newline.
    test::writeFile(dir / "telemetry.jsonl",
                    line("a") + "\n   \n" + "{not json\n" + line("b", "dance") + "[1,2]\n" +
                        R"({"uid":7,"name":"login"})" + "\n" + line("c", "login") +
                        R"({"uid":"d","name":"heart)");
    auto queue = open();
    ASSERT_EQ(queue->pendingCount(), 2u);
    EXPECT_EQ(queue->pending()[0]["uid"], "a");
    EXPECT_EQ(queue->pending()[1]["uid"], "c");

    // Appended directly to the torn tail, this record would merge with it into one broken line.
    // Instead the file ends up with a, c and the new heartbeat, and the six bad lines are gone.
    queue->track("heartbeat");
    std::vector<Json> records = fileRecords();
    ASSERT_EQ(records.size(), 3u) << "every line of the file is a record again";
    EXPECT_EQ(records[0]["uid"], "a");
    EXPECT_EQ(records[2]["name"], "heartbeat");
    EXPECT_EQ(open()->pendingCount(), 3u);
}

TEST_F(TelemetryQueueTest, TheQueueHoldsTheNewestFiveThousand) {
    std::string text;
    // The bound is inclusive, so this makes 5001 lines, u0 to u5000. Loading drops the oldest, u0,
    // and u1 comes first.
    for (int i = 0; i <= 5000; ++i) {
        text += line("u" + std::to_string(i));
    }
    test::writeFile(dir / "telemetry.jsonl", text);
    auto queue = open();
    queue->dispose();
    ASSERT_EQ(queue->pendingCount(), 5000u);
    EXPECT_EQ(queue->pending().front()["uid"], "u1");

    // A record added to a full queue pushes out the oldest, u1, from memory and file alike, so
    // both now begin with u2.
    queue->track("logout");
    EXPECT_EQ(queue->pendingCount(), 5000u);
    EXPECT_EQ(queue->pending().front()["uid"], "u2");
    std::vector<Json> records = fileRecords();
    ASSERT_EQ(records.size(), 5000u);
    EXPECT_EQ(records.front()["uid"], "u2");
    EXPECT_EQ(records.back()["name"], "logout");
}

TEST_F(TelemetryQueueTest, AFileThatCannotBeWrittenIsLoggedAndTheQueueGoesOn) {
    // With a plain file where the folder should be, every path below it fails, both for reading
    // and for writing.
    test::writeFile(dir / "pets", "");
    TelemetryQueue queue(dir / "pets", sender.send());  // its folder is a file
    queue.track("heartbeat");
    // The record is held in memory although it could not be saved. The two log lines come from
    // loading the file and from trying to write it.
    EXPECT_EQ(queue.pendingCount(), 1u);
    ASSERT_EQ(log.linesOf("kibbo.telemetry").size(), 2u);
    EXPECT_TRUE(log.linesOf("kibbo.telemetry")[0].starts_with(
        "kibbo.telemetry: telemetry.jsonl unreadable ("));
    EXPECT_TRUE(log.linesOf("kibbo.telemetry")[1].starts_with(
        "kibbo.telemetry: telemetry rewrite failed: "));
    sender.always = ApiOk{nullptr};
    // Delivery works from memory and needs no file, so the queue still empties.
    Future<void> flush = queue.flush();
    loop.runUntilIdle(1s);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_TRUE(log.linesOf("kibbo.telemetry")
                    .back()
                    .starts_with("kibbo.telemetry: telemetry rewrite failed: "));
}

}  // namespace
}  // namespace kibbo
