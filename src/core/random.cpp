#include "core/random.h"

#include <cassert>

namespace kibbo {

double randomUnit(const RandomSource& random) {
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

std::int64_t randomBetween(const RandomSource& random, std::int64_t low, std::int64_t high) {
    assert(low <= high);
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    // The bias of a plain remainder is below 2^-40 for the small spans used here.
    return low + static_cast<std::int64_t>(span == 0 ? random() : random() % span);
}

}  // namespace kibbo
