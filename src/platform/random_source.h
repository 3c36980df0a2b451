// The program's pseudo-random source: a standard-library engine whose output
// sequence is fixed by the C++ standard, so one seed gives one object on every
// build and compiler.
#pragma once

#include <optional>
#include <random>

struct RandomSource {
    std::mt19937 engine;
    // When set, replaces whatever seed the program passes (a chosen --seed).
    std::optional<double> seedOverride;
};

void seedRandom(RandomSource& random, double seed);
// The next value r, 0 <= r < 1, a multiple of 2^-24 (so 4r - 2 is exact).
float nextRandom(RandomSource& random);
