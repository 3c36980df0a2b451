// The two conversions the program makes between its single-precision values
// and integers, in one place so that every caller rounds the same way.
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
