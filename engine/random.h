#pragma once

#include <chrono>
#include <cstdint>
#include <random>

// The process-wide generator of the engine (candidate order, role order, usage-score scale,
// occupant numbering). Seeded once from the clock, so runs are not repeatable; tests reseed it.
inline std::mt19937& EngineRandom() {
    static std::mt19937 generator(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

inline void SeedEngineRandom(std::uint32_t seed) {
    EngineRandom().seed(seed);
}

// A uniform integer in [0, bound); 0 for a bound of 0 or less.
inline int EngineRandomInt(int bound) {
    if (bound <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, bound - 1)(EngineRandom());
}
