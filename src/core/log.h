#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kibbo {

// The developer log: one line per call, "<name>: <text>", where name is a log name
// such as "kibbo.hud". No levels. Tokens and other secrets are never passed here.
// Thread-safe.
void logLine(std::string_view name, std::string_view text);

// Where lines go: stderr by default. Returns the previous sink.
using LogSink = std::function<void(std::string_view line)>;
LogSink setLogSink(LogSink sink);

// Captures every line written while it lives (and restores the previous sink
// afterwards), for tests.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines that start with "<name>: ".
    std::vector<std::string> linesOf(std::string_view name) const;
    void clear();

  private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;  // guarded by _mutex
    LogSink _previous;
};

}  // namespace kibbo
