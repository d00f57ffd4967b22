#pragma once

// The process: Qt set-up, the loop, the process-wide facilities and the engine host;
// then the first window's engine, then Qt's event loop until the first window is
// destroyed (or a quit request arrives with nobody listening).

#include <functional>
#include <memory>
#include <string>

namespace kibbo {

class Displays;
class QtEngineHost;
class QtTray;
class MethodChannelRegistry;
class WindowChannelRegistry;

// What a test driver attached to the running application may reach.
struct RunningApplication {
    QtEngineHost& engines;
    MethodChannelRegistry& methodChannels;
    WindowChannelRegistry& windowChannels;
    Displays& displays;
    QtTray& tray;
};

// What the command line asks for: the application, or only an answer on stdout.
enum class CommandLineRequest { run, help, version };

struct ApplicationOptions {
    CommandLineRequest request = CommandLineRequest::run;
    // The first window's launch argument (empty: the pet window).
    std::string firstLaunchArgument;
    // Runs once everything exists, before the first engine starts; what it returns
    // lives until the event loop ends.
    std::function<std::shared_ptr<void>(RunningApplication&)> attach;
};

// The answer to --help.
extern const char* const kApplicationUsage;

// Reads "--help" (or "-h"), "--version" and the developer option "--window <launch
// argument>" (or "--window=<...>") that starts the first window in another role;
// everything else is left to Qt. Fails (returns false and sets `error`) on an option
// without its value or an unknown one. Touches nothing of Qt, so the answers need no
// display.
bool parseArguments(int argc, char** argv, ApplicationOptions& options, std::string& error);

// Runs the application; returns the process's exit status.
int runApplication(int argc, char** argv, ApplicationOptions options);

}  // namespace kibbo
