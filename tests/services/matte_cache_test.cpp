/*
 * Checks that MatteCache prepares one file per clip content, not per clip name. The fixture's
 * prepare callback just records each call and hands back an open future, so a test decides when,
 * in what order and with what result preparations end. A preparation writes to a temporary file in
 * root/.staging, and the finished file then appears in root under the content's key. Tests run the
 * loop after ensure() or renew() before they look at the recorded calls or the futures.
 */
#include "services/matte_cache.h"

#include "core/async/manual_loop.h"
#include "core/method_channel.h"
#include "core/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kibbo {
namespace {

using test::exists;
using test::fileContent;
using test::TempDir;
using test::writeFile;

// Preparations wait until the test finishes them.
struct PrepareCall {
    std::string destination;
    std::string source;
    Promise<std::int64_t> done;
};

class MatteCacheTest : public testing::Test {
  protected:
    // idle.mp4 and copy.mp4 hold the same bytes under two names and so share a key, while walk.mp4
    // has its own.
    MatteCacheTest() {
        writeFile(dir / "idle.mp4", "idle clip bytes");
        writeFile(dir / "copy.mp4", "idle clip bytes");
        writeFile(dir / "walk.mp4", "walk clip bytes");
    }

    // Writes the destination as the plug-in would and reports success.
    void finish(PrepareCall& call) {
        // The file must be written before success is reported: a success without a file counts as
        // a failure, as the succeedsWithoutAFile row shows.
        writeFile(call.destination, "kibmat of " + call.source);
        call.done.complete(0);
        loop.runUntilIdle();
    }

    // Throws when .staging does not exist, so an empty result means that the folder is there and
    // holds nothing. The directory order is unspecified; sort before comparing several names.
    std::vector<std::string> stagingFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root + "/.staging")) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    // Reads the clip's present bytes, so the result changes once the clip is rewritten.
    std::string cacheFileOf(const std::string& clip) const {
        return root + "/" + MatteCache::keyForFile(clip) + ".kibmat";
    }

    ManualLoop loop;
    TempDir dir;
    const std::string root = dir / "matte-cache/v1";
    // Shared pointers keep a PrepareCall& valid if a further request grows the vector while
    // finish() runs the loop.
    std::vector<std::shared_ptr<PrepareCall>> calls;
    // Declared last: its initialiser needs root, and it is destroyed first, while the loop and the
    // list its callback writes to still exist.
    std::unique_ptr<MatteCache> cache =
        std::make_unique<MatteCache>(root, [this](std::string destination, std::string source) {
            calls.push_back(std::make_shared<PrepareCall>(
                PrepareCall{std::move(destination), std::move(source), {}}));
            return calls.back()->done.future();
        });
};

// The SHA-256 of "abc" is a published test value; its first 16 bytes give the 32 digits. The three
// ways to compute a key must agree, or a file stored under one would not be found through another.
TEST_F(MatteCacheTest, KeyIsTheFirst32HexDigitsOfTheSha256AndTheGeneration) {
    EXPECT_EQ(MatteCache::keyFor(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223-p3");
    // Spelled as single characters so that exactly three bytes are hashed, without a closing zero.
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(MatteCache::keyFor(bytes), "ba7816bf8f01cfea414140de5dae2223-p3");
    writeFile(dir / "abc.mp4", "abc");
    EXPECT_EQ(MatteCache::keyForFile(dir / "abc.mp4"), "ba7816bf8f01cfea414140de5dae2223-p3");
}

TEST_F(MatteCacheTest, ConcurrentRequestsForOneContentShareOnePreparation) {
    // Two names, identical bytes: one key.
    Future<std::string> first = cache->ensure(dir / "idle.mp4");
    Future<std::string> again = cache->ensure(dir / "idle.mp4");
    Future<std::string> copy = cache->ensure(dir / "copy.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    const std::string key = MatteCache::keyFor(std::string_view("idle clip bytes"));
    // The preparation reads the path of the request that started it, even though copy.mp4 waits
    // for it too. The process id in the temporary name ties the file to its owner, which lets a
    // later start tell an abandoned file from one in use.
    EXPECT_EQ(calls[0]->source, dir / "idle.mp4");
    EXPECT_EQ(calls[0]->destination,
              root + "/.staging/" + key + "." + std::to_string(::getpid()) + ".tmp");
    EXPECT_FALSE(first.isReady());

    finish(*calls[0]);
    const std::string target = root + "/" + key + ".kibmat";
    EXPECT_EQ(first.value(), target);
    EXPECT_EQ(again.value(), target);
    EXPECT_EQ(copy.value(), target);
    EXPECT_EQ(fileContent(target), "kibmat of " + dir / "idle.mp4");
    EXPECT_TRUE(stagingFiles().empty());

    // Later requests, under either name, find the file.
    Future<std::string> later = cache->ensure(dir / "copy.mp4");
    loop.runUntilIdle();
    EXPECT_EQ(later.value(), target);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MatteCacheTest, DifferentContentsArePreparedApart) {
    Future<std::string> idle = cache->ensure(dir / "idle.mp4");
    Future<std::string> walk = cache->ensure(dir / "walk.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 2u);
    // Finished in the reverse order of the requests: walk completes while idle still waits, so one
    // key does not hold up another.
    finish(*calls[1]);
    EXPECT_EQ(walk.value(), cacheFileOf(dir / "walk.mp4"));
    EXPECT_FALSE(idle.isReady());
    finish(*calls[0]);
    EXPECT_EQ(idle.value(), cacheFileOf(dir / "idle.mp4"));
}

TEST_F(MatteCacheTest, AnExistingCacheFileIsReturnedWithoutPreparation) {
    std::filesystem::create_directories(root);
    // The content is arbitrary, because ensure() goes by the presence of the file and does not
    // look inside.
    writeFile(cacheFileOf(dir / "idle.mp4"), "prepared earlier");
    Future<std::string> f = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    EXPECT_EQ(f.value(), cacheFileOf(dir / "idle.mp4"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(MatteCacheTest, AClipReplacedUnderItsNameGetsItsOwnFile) {
    Future<std::string> before = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    finish(*calls[0]);
    // Same path, other bytes: the key has to be computed again from the content, not remembered
    // for the path. The file made from the old bytes stays.
    writeFile(dir / "idle.mp4", "a new idle clip");
    Future<std::string> after = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 2u);
    finish(*calls[1]);
    EXPECT_NE(after.value(), before.value());
    EXPECT_TRUE(exists(before.value()));
}

struct FailureRow {
    const char* name;
    bool writesPartFirst;  // the temporary file exists when the failure arrives
    bool reportsSuccess;   // the preparation "succeeds" without writing its file
};

class MatteCacheFailure : public MatteCacheTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(MatteCacheFailure, LeavesNothingBehindAndTheNextRequestPreparesAgain) {
    Future<std::string> first = cache->ensure(dir / "idle.mp4");
    // A second request joins the first, to show that the failure reaches both waiters and not just
    // the one that started the preparation.
    Future<std::string> shared = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 1u);
    if (GetParam().writesPartFirst) {
        // A partial file at the temporary path must be gone once the failure has been handled.
        writeFile(calls[0]->destination, "half a kibmat");
    }
    if (GetParam().reportsSuccess) {
        calls[0]->done.complete(0);
    } else {
        calls[0]->done.fail(MethodCallError("prepare_failed", "no video stream", Json(-3)));
    }
    loop.runUntilIdle();

    ASSERT_TRUE(first.hasError());
    ASSERT_TRUE(shared.hasError());
    // A reported failure keeps its type on the way to the waiter. For a success without a file the
    // test asks only that there is an error.
    if (!GetParam().reportsSuccess) {
        EXPECT_THROW(first.value(), MethodCallError);
    }
    EXPECT_TRUE(stagingFiles().empty());
    EXPECT_FALSE(exists(cacheFileOf(dir / "idle.mp4")));

    // The failed preparation must be forgotten by now: a retry that joined it would leave calls at
    // 1 and fail with the old error.
    Future<std::string> retry = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(calls.size(), 2u);
    finish(*calls[1]);
    EXPECT_EQ(retry.value(), cacheFileOf(dir / "idle.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Preparations, MatteCacheFailure,
                         testing::Values(FailureRow{"failsBeforeWriting", false, false},
                                         FailureRow{"failsAfterWritingPart", true, false},
                                         FailureRow{"succeedsWithoutAFile", false, true}),
                         [](const testing::TestParamInfo<FailureRow>& info) {
                             // gtest makes this name part of the test's name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return info.param.name;
                         });

TEST_F(MatteCacheTest, AnUnreadableClipFailsWithoutPreparation) {
    // The key needs the clip's bytes, so the request ends before any preparation. ensure() itself
    // does not throw; the read error arrives through the future.
    Future<std::string> f = cache->ensure(dir / "missing.mp4");
    loop.runUntilIdle();
    EXPECT_THROW(f.value(), std::system_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MatteCacheTest, ABuildMayEndAfterTheCacheIsGone) {
    Future<std::string> f = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    // The preparation is still open here, so the work that follows it must not reach back into the
    // cache object.
    cache.reset();
    finish(*calls[0]);
    EXPECT_EQ(f.value(), cacheFileOf(dir / "idle.mp4"));
}

// A cache file that opens corrupt (zeroed by a power cut, or left by an older build) is
// deleted and its clip prepared again; renewals at once share one preparation.
TEST_F(MatteCacheTest, ACorruptCacheFileIsRenewedFromItsClip) {
    std::filesystem::create_directories(root);
    const std::string target = cacheFileOf(dir / "idle.mp4");
    writeFile(target, std::string(4096, '\0'));
    // This request also links the target to its clip. renew() gets only the cache file's path, and
    // the key in it is a hash that cannot be turned back into a clip path; a path without such a
    // link is refused below with invalid_argument.
    Future<std::string> found = cache->ensure(dir / "idle.mp4");
    loop.runUntilIdle();
    ASSERT_EQ(found.value(), target);
    EXPECT_TRUE(calls.empty());

    Future<std::string> renewed = cache->renew(target);
    Future<std::string> again = cache->renew(target);
    loop.runUntilIdle();
    // As long as the corrupt file existed, ensure() would go on returning it, so it has to go
    // before the new one is ready.
    EXPECT_FALSE(exists(target)) << "the corrupt file is gone at once";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->source, dir / "idle.mp4");
    finish(*calls[0]);
    EXPECT_EQ(renewed.value(), target);
    EXPECT_EQ(again.value(), target);
    EXPECT_EQ(fileContent(target), "kibmat of " + dir / "idle.mp4");

    Future<std::string> stranger = cache->renew(root + "/elsewhere.kibmat");
    loop.runUntilIdle();
    EXPECT_THROW(stranger.value(), std::invalid_argument);
    EXPECT_EQ(calls.size(), 1u);
}

// Preparations killed with their process leave staging files; a new cache removes those
// whose process is gone (or had this process's id) and leaves a running one's.
TEST_F(MatteCacheTest, StaleStagingFilesAreRemovedAtStartUp) {
    // A child that exits at once and is waited for yields the id of an ended process. Without
    // waitpid it would remain as a zombie whose id still counts as existing. _exit keeps the child
    // from running exit handlers copied from the test process.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    std::filesystem::create_directories(root + "/.staging");
    const std::string key = MatteCache::keyForFile(dir / "idle.mp4");
    const auto staged = [&](pid_t pid) { return key + "." + std::to_string(pid) + ".tmp"; };
    // The parent stands for a process that is still running, and notes.txt for a file that does
    // not follow the naming form. This process's own id counts as stale because the cache being
    // built has not started a preparation yet.
    for (const std::string& name :
         {staged(gone), staged(::getpid()), staged(::getppid()), std::string("notes.txt")}) {
        writeFile(root + "/.staging/" + name, "half a kibmat");
    }
    // The folder is examined without running the loop, so the removal has to happen inside the
    // constructor.
    cache = std::make_unique<MatteCache>(
        root, [](std::string, std::string) { return readyFuture(std::int64_t{0}); });
    std::vector<std::string> left = stagingFiles();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {staged(::getppid()), "notes.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

}  // namespace
}  // namespace kibbo
