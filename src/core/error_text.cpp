/*
 * Rethrows the stored exception so that the catch clauses can tell its type; `error` must not be
 * null.
 */
#include "core/error_text.h"

namespace kibbo {

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace kibbo
