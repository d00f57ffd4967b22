// The application exactly as bin/kibbo runs it, with the end-to-end control attached.
#include "core/log.h"
#include "e2e_control.h"
#include "shell/application.h"

#include <memory>
#include <string>

int main(int argc, char** argv) {
    kibbo::ApplicationOptions options;
    std::string error;
    if (!kibbo::parseArguments(argc, argv, options, error)) {
        kibbo::logLine("kibbo.windows", error);
        return 2;
    }
    options.attach = [](kibbo::RunningApplication& app) -> std::shared_ptr<void> {
        return kibbo::e2e::attachControl(app);
    };
    return kibbo::runApplication(argc, argv, std::move(options));
}
