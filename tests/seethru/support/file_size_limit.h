#pragma once

// Makes writes beyond `limit` bytes of any file fail (RLIMIT_FSIZE) while it lives: the
// write that crosses the limit is cut short and the next one fails with EFBIG. The
// signal SIGXFSZ, which would end the process, is ignored meanwhile.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace seethru_test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        _previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &_previous), 0);
        rlimit lowered = _previous;
        lowered.rlim_cur = limit;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        ::signal(SIGXFSZ, _previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit _previous{};
    sighandler_t _previousHandler = SIG_DFL;
};

}  // namespace seethru_test
