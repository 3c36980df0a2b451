#include "platform/random_source.h"

#include <bit>
#include <cstdint>

namespace {
constexpr int randomBits = 24;
constexpr float randomUnit = 1.0f / static_cast<float>(1u << randomBits);
constexpr int engineBits = 32;
}  // namespace

void seedRandom(RandomSource& random, double seed) {
    // Both halves of the seed's bit pattern feed the engine, so readings a
    // hundredth of a second apart give unrelated objects.
    const auto bits = std::bit_cast<std::uint64_t>(random.seedOverride.value_or(seed));
    std::seed_seq sequence{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> engineBits)};
    random.engine.seed(sequence);
}

float nextRandom(RandomSource& random) {
    const std::uint32_t top = static_cast<std::uint32_t>(random.engine()) >> (engineBits - randomBits);
    return static_cast<float>(top) * randomUnit;
}
