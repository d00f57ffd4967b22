/*
 * Hands one job to pet_matte_prepare and turns its return code into an Outcome, reading the error
 * text only when the call failed.
 */
#include "prepare_queue/run_pet_matte_prepare.h"

#include "seethru/pet_matte.h"

namespace seethru::prepare_queue {

Outcome RunPetMattePrepare(const std::string& source, const std::string& destination,
                           std::uint32_t edge) {
    const int code = pet_matte_prepare(source.c_str(), destination.c_str(), edge);
    if (code == PET_MATTE_OK) {
        return {};
    }
    return {code, pet_matte_last_error()};
}

}  // namespace seethru::prepare_queue
