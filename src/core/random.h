#pragma once

#include <cstdint>
#include <functional>

namespace kibbo {

// Uniformly distributed 64-bit values: a seeded std::mt19937_64 at run time, a fixed
// seed or a script of values in tests. Not for secrets (see uuid.h for those).
using RandomSource = std::function<std::uint64_t()>;

// A real in [0, 1) from the top 53 bits of one draw: 0 for a draw of 0, just below 1
// for the largest draw.
double randomUnit(const RandomSource& random);

// An integer in [low, high], both ends included (low ≤ high), from one draw.
std::int64_t randomBetween(const RandomSource& random, std::int64_t low, std::int64_t high);

}  // namespace kibbo
