#pragma once

#include <cstdint>
#include <string>

#include "prepare_queue/prepare_queue.h"

namespace seethru::prepare_queue {

// The queue's runner in the product: pet_matte_prepare, with the last-error text as the
// message of a failure. Needs the seethru shared library (which holds that text) at link
// time. Calls must not overlap; the queue's single worker guarantees it.
Outcome RunPetMattePrepare(const std::string& source, const std::string& destination,
                           std::uint32_t edge);

}  // namespace seethru::prepare_queue
