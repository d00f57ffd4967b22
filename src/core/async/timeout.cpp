/*
 * Turns a one-shot loop timer into a future that completes when it fires.
 */
#include "core/async/timeout.h"

namespace kibbo {

Future<void> delay(Duration limit) {
    Promise<void> done;
    Loop::current().startTimer(limit, [done] { done.complete(); });
    return done.future();
}

}  // namespace kibbo
