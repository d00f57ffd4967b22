// The entry: the command line's own answers, then Qt set-up and the role dispatch of
// each window's engine.
#include "core/log.h"
#include "core/start_trace.h"
#include "shell/application.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    kibbo::startMark("main");
    kibbo::ApplicationOptions options;
    std::string error;
    if (!kibbo::parseArguments(argc, argv, options, error)) {
        kibbo::logLine("kibbo.windows", error);
        std::fputs("Try 'kibbo --help'.\n", stderr);
        // Status 2 marks a bad command line, apart from the 1 given when the answer cannot be
        // written out.
        return 2;
    }
    switch (options.request) {
        case kibbo::CommandLineRequest::help:
            std::fputs(kibbo::kApplicationUsage, stdout);
            // Output to a file or pipe is buffered, so a write error such as a full disk may
            // surface only at this flush; it then becomes exit status 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case kibbo::CommandLineRequest::version:
            std::fputs("kibbo " KIBBO_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case kibbo::CommandLineRequest::run:
            break;
    }
    return kibbo::runApplication(argc, argv, std::move(options));
}
