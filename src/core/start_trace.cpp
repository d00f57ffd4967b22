/*
 * Logs a start-up step with the wall-clock time in milliseconds, to one decimal, when tracing is
 * switched on.
 */
#include "core/start_trace.h"

#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kibbo {

void startMark(std::string_view step) {
    // Read once, at the first mark; changing the environment later has no effect.
    static const bool on = std::getenv("KIBBO_TRACE_START") != nullptr;
    if (!on) {
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    char at[32];
    std::snprintf(at, sizeof at, "%.1f", ms);
    logLine("kibbo.start", std::string(step) + " at " + at);
}

}  // namespace kibbo
