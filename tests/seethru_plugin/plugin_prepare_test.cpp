// "prepare" over the channel: replies that come back from the prepare worker, shared runs
// for one destination, the edge as the pipeline receives it, and the real pipeline's
// refusals.

#include "plugin/seethru_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin_harness.h"
#include "prepare_queue/run_pet_matte_prepare.h"

namespace {

using plugin_test::Describe;
using plugin_test::Json;
using plugin_test::PluginTest;

Json Prepare(const std::string& source, const std::string& destination, Json edge) {
    return {{"source", source}, {"destination", destination}, {"targetEdge", std::move(edge)}};
}

// A request waiting in the queue and one joining the running job each get the one run's
// outcome.
TEST_F(PluginTest, RequestsForOneDestinationShareOneRunAndEachGetsItsOutcome) {
    runner.Hold("/busy.kibmat");
    runner.Hold("/d.kibmat");
    runner.Answer("/d.kibmat", {-3, "cannot open destination"});
    kibbo::Future<Json> busy = Send("prepare", Prepare("/x.mp4", "/busy.kibmat", 720));
    loop.flush();
    ASSERT_TRUE(runner.WaitForRuns(1));

    kibbo::Future<Json> first = Send("prepare", Prepare("/a.mp4", "/d.kibmat", 512));
    kibbo::Future<Json> second = Send("prepare", Prepare("/b.mp4", "/d.kibmat", 256));
    loop.flush();
    runner.Release("/busy.kibmat");
    EXPECT_EQ(Await(busy), "0");
    ASSERT_TRUE(runner.WaitForRuns(2));
    kibbo::Future<Json> third = Send("prepare", Prepare("/c.mp4", "/d.kibmat", 128));
    loop.flush();
    EXPECT_EQ(Describe(first), "pending");
    EXPECT_EQ(Describe(third), "pending");

    runner.Release("/d.kibmat");
    for (const kibbo::Future<Json>* reply : {&first, &second, &third}) {
        EXPECT_EQ(Await(*reply), "error prepare_failed|cannot open destination|-3");
    }
    EXPECT_EQ(runner.runs(),
              (std::vector<std::string>{"/busy.kibmat</x.mp4:720", "/d.kibmat</a.mp4:512"}));
}

TEST_F(PluginTest, OutcomesBecomeReplies) {
    runner.Answer("/fails.kibmat", {-1, "cannot open source video"});
    runner.Throw("/throws.kibmat", "disk on fire");
    const struct {
        const char* destination;
        const char* expected;
    } cases[] = {
        {"/ok.kibmat", "0"},
        {"/fails.kibmat", "error prepare_failed|cannot open source video|-1"},
        {"/throws.kibmat", "error prepare_failed|disk on fire|-99"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Await(Send("prepare", Prepare("/s.mp4", c.destination, 64))), c.expected)
            << c.destination;
    }
}

// The edge is read as a signed 32-bit number and handed on unsigned, so that the pipeline
// itself refuses a negative one.
TEST_F(PluginTest, EdgeReachesTheRunnerAsUnsigned32Bits) {
    const struct {
        Json edge;
        const char* seen;
    } cases[] = {
        {512, "512"},
        {0, "0"},
        {512.9, "512"},
        {-1, "4294967295"},
        {-512.5, "4294966784"},
        {4294967808LL, "512"},  // 2^32 + 512 keeps its low 32 bits
        {2147483648LL, "2147483648"},
        {std::nan(""), "4294967295"},
        {1e300, "4294967295"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const std::string destination = "/e" + std::to_string(expected.size());
        EXPECT_EQ(Await(Send("prepare", Prepare("/s.mp4", destination, c.edge))), "0");
        expected.push_back(destination + "</s.mp4:" + c.seen);
    }
    EXPECT_EQ(runner.runs(), expected);
}

TEST_F(PluginTest, RealPipelineRefusesANegativeEdgeAndAMissingSource) {
    plugin.reset();
    plugin = Register(&seethru::prepare_queue::RunPetMattePrepare);
    const std::string destination = dir / "out.kibmat";
    EXPECT_EQ(Await(Send("prepare", Prepare(dir / "missing.mp4", destination, -1))),
              "error prepare_failed|targetEdge out of range [0, 4096]|-2");
    EXPECT_FALSE(kibbo::test::exists(destination));
    EXPECT_EQ(Await(Send("prepare", Prepare(dir / "missing.mp4", destination, 64))),
              "error prepare_failed|cannot open source video|-1");
}

}  // namespace
