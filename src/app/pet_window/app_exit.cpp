/*
 * Runs the two quit phases in order under one shared time limit, then destroys the window whatever
 * came of them. Failures of single steps are absorbed in guarded(), so one bad step neither stops
 * its neighbours nor keeps the second phase from starting.
 */
#include "app/pet_window/app_exit.h"

#include "core/async/timeout.h"
#include "core/error_text.h"
#include "core/log.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace kibbo {
namespace {

constexpr const char* kLog = "kibbo.pet_window";

// The step is taken by value so that the callable lives as long as the coroutine. A throw from the
// call itself and a failed future both end in the catch.
Future<void> guarded(AppExit::Step step) {
    try {
        co_await step();
    } catch (...) {
        logLine(kLog, "quit step failed: " + errorText(std::current_exception()));
    }
}

Future<void> runConcurrently(const std::vector<AppExit::Step>& steps) {
    std::vector<Future<void>> running;
    running.reserve(steps.size());
    for (const auto& step : steps) {
        running.push_back(guarded(step));  // all started before any is awaited
    }
    for (auto& f : running) {
        co_await f;
    }
}

}  // namespace

// Hours are not wrapped, the smaller units are: 3'723'000'004 microseconds gives 1:02:03.000004.
std::string guardText(Duration d) {
    std::int64_t us = d.count();
    std::int64_t hours = us / 3'600'000'000;
    std::int64_t minutes = us / 60'000'000 % 60;
    std::int64_t seconds = us / 1'000'000 % 60;
    std::int64_t micros = us % 1'000'000;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%06" PRId64, hours,
                  minutes, seconds, micros);
    return text;
}

AppExit::AppExit(std::vector<Step> firstSteps, std::vector<Step> thenSteps,
                 std::function<Future<void>()> destroy, Duration guard)
    : _firstSteps(std::move(firstSteps)),
      _thenSteps(std::move(thenSteps)),
      _destroy(std::move(destroy)),
      _guard(guard) {}

Future<void> AppExit::_beforeDestroy() {
    co_await runConcurrently(_firstSteps);
    co_await runConcurrently(_thenSteps);
}

Future<void> AppExit::quit() {
    if (_quitting) {
        co_return;
    }
    // Set before the first wait, so a quit() arriving while the steps run returns at once.
    _quitting = true;
    std::exception_ptr failure;
    try {
        co_await timeout(_beforeDestroy(), _guard);
    } catch (const TimeoutError&) {
        logLine(kLog,
                "quit: steps still running after " + guardText(_guard) + ", destroying anyway");
    } catch (...) {
        // Kept until `_destroy()` has finished, so that an unexpected failure reaches the caller
        // without sparing the window.
        failure = std::current_exception();
    }
    co_await _destroy();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace kibbo
