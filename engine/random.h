#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

// The 32-bit Mersenne Twister, drawing exactly what std::mt19937 draws from the same seed.
// Every slot's candidates are shuffled on every pass, millions of draws a pass on a large
// roster: here a draw is inlined and the state is renewed by loops the compiler vectorises.
class TEngineRandom {
public:
    // The standard engine's, so that the standard distributions use it as they use that one.
    using result_type = std::mt19937::result_type;

    explicit TEngineRandom(std::uint32_t seed = std::mt19937::default_seed) { Seed(seed); }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    void seed(std::uint32_t value) { Seed(value); }

    result_type operator()() {
        if (fNext >= kSize)
            Twist();
        std::uint32_t z = fState[fNext++];
        z ^= z >> 11;
        z ^= (z << 7) & 0x9d2c5680u;
        z ^= (z << 15) & 0xefc60000u;
        z ^= z >> 18;
        return z;
    }

private:
    static constexpr int kSize = 624;
    static constexpr int kShift = 397;

    void Seed(std::uint32_t value) {
        fState[0] = value;
        for (int i = 1; i < kSize; ++i) {
            const std::uint32_t previous = fState[std::size_t(i - 1)];
            fState[std::size_t(i)] = 1812433253u * (previous ^ (previous >> 30)) + std::uint32_t(i);
        }
        fNext = kSize;
    }

    static std::uint32_t Mix(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
        const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    }

    void Twist() {
        std::uint32_t* x = fState.data();
        for (int k = 0; k < kSize - kShift; ++k)
            x[k] = Mix(x[k], x[k + 1], x[k + kShift]);
        for (int k = kSize - kShift; k < kSize - 1; ++k)
            x[k] = Mix(x[k], x[k + 1], x[k + kShift - kSize]);
        x[kSize - 1] = Mix(x[kSize - 1], x[0], x[kShift - 1]);
        fNext = 0;
    }

    std::array<std::uint32_t, kSize> fState{};
    int fNext = kSize;
};

// The process-wide generator of the engine (candidate order, role order, usage-score scale,
// occupant numbering). Seeded once from the clock, so runs are not repeatable; tests and
// `kestrova-cli fill --seed` reseed it.
inline TEngineRandom& ProcessEngineRandom() {
    static TEngineRandom generator(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

// A generator a thread draws from instead of the process-wide one: each Auto Fill worker has
// its own, seeded from the process-wide one when the run starts, so that what a worker draws
// does not depend on when the others draw.
inline thread_local TEngineRandom* tThreadEngineRandom = nullptr;

// The generator of the calling thread.
inline TEngineRandom& EngineRandom() {
    TEngineRandom* own = tThreadEngineRandom;
    return own ? *own : ProcessEngineRandom();
}

// The calling thread draws from generator from now on (null: from the process-wide one again);
// the one it drew from before is returned.
inline TEngineRandom* SetThreadEngineRandom(TEngineRandom* generator) {
    TEngineRandom* previous = tThreadEngineRandom;
    tThreadEngineRandom = generator;
    return previous;
}

inline void SeedEngineRandom(std::uint32_t seed) {
    ProcessEngineRandom().seed(seed);
}

// A uniform integer in [0, bound); 0 for a bound of 0 or less.
inline int EngineRandomInt(int bound) {
    if (bound <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, bound - 1)(EngineRandom());
}

// The order std::shuffle of the GNU C++ library gives with this generator: one draw places
// two elements, scaled down by multiplication and split by one 32-bit division. Schedules
// made from a seed stay those made before; the candidate lists of every pass are shuffled
// with it. Lists too long for two places per draw take std::shuffle itself.
template <class T> void ShuffleOrder(std::vector<T>& items, TEngineRandom& g) {
    const std::size_t n = items.size();
    if (n == 0)
        return;
    if (n > 0xffffu) {
        std::shuffle(items.begin(), items.end(), g);
        return;
    }
    // A uniform number below range (at most 2^32 - 1), as the library draws it.
    const auto below = [&g](std::uint32_t range) {
        std::uint64_t product = std::uint64_t(g()) * range;
        std::uint32_t low = std::uint32_t(product);
        if (low < range) {
            const std::uint32_t threshold = std::uint32_t(-range) % range;
            while (low < threshold) {
                product = std::uint64_t(g()) * range;
                low = std::uint32_t(product);
            }
        }
        return std::uint32_t(product >> 32);
    };
    std::size_t i = 1;
    if (n % 2 == 0) {
        std::swap(items[i], items[below(2)]);
        ++i;
    }
    while (i != n) {
        const std::uint32_t b0 = std::uint32_t(i) + 1;
        const std::uint32_t b1 = b0 + 1;
        const std::uint32_t x = below(b0 * b1);
        std::swap(items[i], items[x / b1]);
        ++i;
        std::swap(items[i], items[x % b1]);
        ++i;
    }
}
