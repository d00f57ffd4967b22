#pragma once

// Child processes on QProcess: no shell, arguments passed as they are. Qt reaps the
// child, so kill() never signals a process id that was handed to someone else.

#include "facilities/process_starter.h"

namespace kibbo {

class QtProcessStarter final : public ProcessStarter {
  public:
    Future<std::shared_ptr<Process>> start(std::string executable,
                                           std::vector<std::string> arguments) override;
};

}  // namespace kibbo
