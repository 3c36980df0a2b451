// The conversions the program makes between its single-precision values and
// integers, and its trigonometry, in one place so that every caller rounds
// the same way on every build and C library.
#pragma once

#include <cmath>
#include <cstdint>

// The nearest integer, ties to the even one (the default rounding mode,
// which the program never changes).
inline std::int32_t roundToInt32(float value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Flips a display toggle between 0 and 1.
inline float flipToggle(float toggle) {
    return std::fabs(toggle - 1.0f);
}

// Sine, cosine and arctangent are taken in double precision and rounded once
// to single precision. C libraries differ in the last bit of their float
// routines (glibc and the browser's musl at dozens of whole-degree angles),
// but their double routines are accurate to within one unit of the last
// double bit, far finer than the gap to a single-precision rounding boundary
// at every angle the program reaches: so every library gives the same float.
// A test checks that margin for every whole degree from -100000 to 100000.
inline float sineOf(float radians) {
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

inline float cosineOf(float radians) {
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}

inline float arctangentOf(float value) {
    return static_cast<float>(std::atan(static_cast<double>(value)));
}
