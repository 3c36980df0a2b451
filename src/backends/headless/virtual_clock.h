// The clock of runs that do not run in real time: a time of day that
// advances one hundredth of a second per reading, wrapping at midnight.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/backend.h"

// How far one reading moves the clock on.
inline constexpr std::chrono::nanoseconds virtualClockStep = std::chrono::milliseconds(1000 / hundredthsPerSecond);

struct VirtualClock {
    std::int64_t hundredths = 0;  // since midnight, the next reading
};

inline VirtualClock virtualClockAt(std::int64_t startHundredths) {
    return VirtualClock{((startHundredths % hundredthsPerDay) + hundredthsPerDay) % hundredthsPerDay};
}

// The current reading in seconds; the clock then moves on a hundredth.
inline float readVirtualClock(VirtualClock& clock) {
    const float reading = static_cast<float>(clock.hundredths) / static_cast<float>(hundredthsPerSecond);
    clock.hundredths = (clock.hundredths + 1) % hundredthsPerDay;
    return reading;
}
