#pragma once

#include "core/async/future.h"
#include "core/async/timer.h"

#include <stdexcept>
#include <string>

namespace kibbo {

class TimeoutError : public std::runtime_error {
  public:
    explicit TimeoutError(const std::string& what = "timed out") : std::runtime_error(what) {}
};

// Completes `limit` of loop time from now (on the current loop).
Future<void> delay(Duration limit);

// Completes as `future` does, or fails with TimeoutError at exactly `limit` of loop
// time if it has not completed by then. `future` keeps running either way; its
// late completion is ignored.
template <class T>
Future<T> timeout(Future<T> future, Duration limit) {
    Loop& loop = Loop::current();
    Promise<T> result;
    TimerId id = loop.startTimer(limit, [result, limit] {
        result.fail(
            TimeoutError("timed out after " + std::to_string(limit.count() / 1000) + " ms"));
    });
    future.whenComplete([result, id, &loop](Future<T> done) {
        loop.cancelTimer(id);
        result.completeFrom(done);
    });
    return result.future();
}

}  // namespace kibbo
