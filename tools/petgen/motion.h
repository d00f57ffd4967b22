#pragma once
// Timing helpers: every pose is a pure function of a continuous time, so a frame never
// depends on the one before it.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace petgen {

inline constexpr double kTau = 2.0 * std::numbers::pi;

inline double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// Hermite smoothstep: zero slope at both ends, so motions built on it start and stop softly.
inline double smooth(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// 0 at u = 0 and u = 1, 1 in between, with soft ramps of the given lengths.
inline double envelope(double u, double rampIn, double rampOut) {
    return smooth(0.0, rampIn, u) * (1.0 - smooth(1.0 - rampOut, 1.0, u));
}

// A soft hump: 0 outside [from, to], 1 at the middle, zero slope at the edges.
inline double hump(double u, double from, double to) {
    if (u <= from || u >= to) {
        return 0.0;
    }
    const double s = std::sin(std::numbers::pi * (u - from) / (to - from));
    return s * s;
}

// A wave that completes `cycles` whole periods over u in [0, 1] and is 0 at u = 0.
inline double wave(double u, double cycles, double phase = 0.0) {
    return std::sin(kTau * (cycles * u + phase));
}

inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Width of a flat figure turning about its vertical axis: like the cosine, but never
// thinner than `least`; the figure flips sides at once where the cosine changes sign,
// the way cartoon turnarounds do, instead of passing through a sliver.
inline double turnWidth(double angle, double least = 0.35) {
    const double c = std::cos(angle);
    return std::copysign(least + (1.0 - least) * std::abs(c), c);
}

}  // namespace petgen
