#pragma once

#include "core/async/future.h"
#include "core/error_text.h"
#include "core/log.h"

#include <string>
#include <string_view>

namespace kibbo {

// Lets `step` run on with nobody awaiting it. Its failure goes no further than one log
// line, "<what><error text>" under `logArea` (e.g. "kibbo.pet_window"). Loop thread.
template <class T>
void unawaited(const Future<T>& step, std::string_view logArea, std::string what) {
    step.whenComplete([area = std::string(logArea), what = std::move(what)](Future<T> done) {
        if (done.hasError()) {
            logLine(area, what + errorText(done.error()));
        }
    });
}

// Awaits `step` and logs its failure as unawaited() does; the result never fails, so a
// failed step does not stop the sequence that awaits it.
Future<void> loggingFailure(Future<void> step, std::string logArea, std::string what);

}  // namespace kibbo
