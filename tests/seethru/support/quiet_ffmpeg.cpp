// FFmpeg writes warnings about damaged test clips to stderr; the tests expect them.
extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

namespace {

class QuietFfmpeg : public ::testing::Environment {
  public:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

[[maybe_unused]] ::testing::Environment* const kQuiet =
    ::testing::AddGlobalTestEnvironment(new QuietFfmpeg);

}  // namespace
