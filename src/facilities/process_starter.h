#pragma once

#include "core/async/future.h"

#include <memory>
#include <string>
#include <vector>

namespace kibbo {

// A child process. Killing one that already ended does nothing (its id is never
// signalled once it was reaped).
class Process {
  public:
    virtual ~Process() = default;
    // Sends the terminate signal (SIGTERM).
    virtual void kill() = 0;
    // Completes with the exit code when the process ends (-1 when a signal ended it).
    virtual Future<int> exited() = 0;
};

class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // Starts `executable` with exactly `arguments` (no shell), its standard input empty
    // and its output discarded; completes once it runs, fails with std::runtime_error
    // when it cannot be started.
    virtual Future<std::shared_ptr<Process>> start(std::string executable,
                                                   std::vector<std::string> arguments) = 0;
};

}  // namespace kibbo
