// The C-callable interface of seethru (pet_matte.h): thin wrappers over
// seethru::pet_matte::Prepare that keep the process-wide last-error text and let no exception
// out.

#include "seethru/pet_matte.h"

#include <exception>
#include <string>

#include "pet_matte/pipeline.h"

namespace {

// The process-wide last-error text. Not guarded: calls must not overlap (pet_matte.h).
std::string& LastError() {
    static std::string text;
    return text;
}

}  // namespace

extern "C" {

int pet_matte_abi_version(void) {
    return PET_MATTE_ABI_VERSION;
}

const char* pet_matte_last_error(void) {
    return LastError().c_str();
}

int pet_matte_prepare(const char* source_path, const char* destination_path, uint32_t target_edge) {
    std::string& lastError = LastError();
    lastError.clear();
    try {
        // A null path names nothing: it fails like a missing file, at the same step.
        seethru::pet_matte::Result result = seethru::pet_matte::Prepare(
            source_path ? source_path : "", destination_path ? destination_path : "", target_edge);
        lastError = std::move(result.message);
        return result.code;
    } catch (const std::exception& error) {
        lastError = error.what();
    } catch (...) {
        lastError = "unknown exception";
    }
    return PET_MATTE_INTERNAL_ERROR;
}

}  // extern "C"
