// The entry: Qt set-up, then the role dispatch of each window's engine.
#include "core/log.h"
#include "core/start_trace.h"
#include "shell/application.h"

#include <string>

int main(int argc, char** argv) {
    kibbo::startMark("main");
    kibbo::ApplicationOptions options;
    std::string error;
    if (!kibbo::parseArguments(argc, argv, options, error)) {
        kibbo::logLine("kibbo.windows", error);
        return 2;
    }
    return kibbo::runApplication(argc, argv, std::move(options));
}
