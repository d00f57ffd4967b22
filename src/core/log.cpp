/*
 * Builds each log line as one string and gives it to the installed sink, or to stderr when the
 * sink is empty. The sink runs under the same mutex that guards swapping it, so it must not log or
 * replace the sink itself. LogCapture borrows this slot and stores lines under a second mutex.
 */
#include "core/log.h"

#include <cstdio>

namespace kibbo {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void logLine(std::string_view name, std::string_view text) {
    std::string line;
    line.reserve(name.size() + 2 + text.size());
    line.append(name).append(": ").append(text);
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink setLogSink(LogSink next) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

LogCapture::LogCapture() {
    _previous = setLogSink([this](std::string_view line) {
        std::lock_guard lock(_mutex);
        _lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    // Waits for a line being delivered, so no sink call can still use this object. Nested captures
    // must end in reverse order.
    setLogSink(std::move(_previous));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

std::vector<std::string> LogCapture::linesOf(std::string_view name) const {
    std::string prefix = std::string(name) + ": ";
    std::vector<std::string> out;
    std::lock_guard lock(_mutex);
    for (const auto& l : _lines) {
        if (l.starts_with(prefix)) {
            out.push_back(l);
        }
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

}  // namespace kibbo
