/*
 * A thread-local pointer holds each thread's current loop, and scopes save and restore it like a
 * stack. They must therefore end on their own thread, in reverse order of creation.
 */
#include "core/async/loop.h"

#include <stdexcept>

namespace kibbo {
namespace {
thread_local Loop* tCurrentLoop = nullptr;
}

Loop& Loop::current() {
    if (tCurrentLoop == nullptr) {
        throw std::logic_error("no event loop is installed on this thread");
    }
    return *tCurrentLoop;
}

Loop* Loop::currentOrNull() {
    return tCurrentLoop;
}

LoopScope::LoopScope(Loop& loop) : _previous(tCurrentLoop) {
    tCurrentLoop = &loop;
}

LoopScope::~LoopScope() {
    tCurrentLoop = _previous;
}

}  // namespace kibbo
