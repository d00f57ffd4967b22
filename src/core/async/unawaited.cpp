/*
 * Awaits a step in a coroutine and turns its exception into a log line.
 */
#include "core/async/unawaited.h"

#include <exception>

namespace kibbo {

// Taken by value: the coroutine frame must own the arguments while it is suspended.
Future<void> loggingFailure(Future<void> step, std::string logArea, std::string what) {
    try {
        co_await step;
    } catch (...) {
        logLine(logArea, what + errorText(std::current_exception()));
    }
}

}  // namespace kibbo
