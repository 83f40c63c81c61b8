#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "engine/random.h"

namespace {

// A seed must give the schedules it gave with the standard engine: the same draws, across
// several renewals of the state, and the same values from the standard distributions.
TEST(EngineRandomTest, DrawsAsTheStandardMersenneTwister) {
    for (const std::uint32_t seed : {0u, 1u, 42u, 5489u, 0xffffffffu}) {
        std::mt19937 standard(seed);
        TEngineRandom ours(seed);
        for (int i = 0; i < 3 * 624 + 5; ++i)
            ASSERT_EQ(ours(), standard()) << "seed " << seed << ", draw " << i;
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(std::uniform_int_distribution<int>(0, 6 + i)(ours),
                      std::uniform_int_distribution<int>(0, 6 + i)(standard));
            ASSERT_EQ(std::uniform_real_distribution<double>(1, 10)(ours),
                      std::uniform_real_distribution<double>(1, 10)(standard));
        }
        ours.seed(seed + 1);
        standard.seed(seed + 1);
        EXPECT_EQ(ours(), standard()) << "reseeded " << seed + 1;
    }
}

#if defined(__GLIBCXX__)
// Lengths odd and even (an even one places its first element with a draw of its own), long
// enough for draws to be redrawn, and one too long for two places per draw.
TEST(EngineRandomTest, ShuffleOrderGivesTheOrderOfTheLibraryShuffle) {
    for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 7u, 10u, 11u, 250u, 251u, 5000u, 65535u, 65540u}) {
        for (const std::uint32_t seed : {3u, 42u}) {
            std::vector<int> expected(n);
            std::iota(expected.begin(), expected.end(), 0);
            std::vector<int> actual = expected;
            std::mt19937 standard(seed);
            TEngineRandom ours(seed);
            std::shuffle(expected.begin(), expected.end(), standard);
            ShuffleOrder(actual, ours);
            ASSERT_EQ(actual, expected) << n << " items, seed " << seed;
            // As many draws taken as the library takes.
            ASSERT_EQ(ours(), standard()) << n << " items, seed " << seed;
        }
    }
}
#endif

} // namespace
