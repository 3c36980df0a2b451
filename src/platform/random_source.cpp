#include "platform/random_source.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr int randomBits = 24;
constexpr float randomUnit = 1.0f / static_cast<float>(1u << randomBits);
constexpr int engineBits = 32;
}  // namespace

void seedRandom(RandomSource& random, double seed) {
    // Both halves of the seed's bit pattern feed the engine, so readings a
    // hundredth of a second apart give unrelated objects.
    const double value = random.seedOverride.value_or(seed);
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);  // not std::bit_cast: the web build's library lacks it
    std::seed_seq sequence{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> engineBits)};
    random.engine.seed(sequence);
}

float nextRandom(RandomSource& random) {
    const std::uint32_t top = static_cast<std::uint32_t>(random.engine()) >> (engineBits - randomBits);
    return static_cast<float>(top) * randomUnit;
}
