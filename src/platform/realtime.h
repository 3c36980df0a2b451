// Real time for the back ends that run in it (window, terminal): the local
// clock, and the pacing that gives one busy-wait iteration a fixed duration.
#pragma once

#include <chrono>
#include <cstdint>

using RealClock = std::chrono::steady_clock;

// One busy-wait iteration lasts this long, whatever the processor: the
// default 50001 iterations make a pass of 25.0005 ms, 40 passes a second.
inline constexpr std::chrono::nanoseconds busyWaitIterationDuration{500};

// Local time of day in seconds, to the hundredth.
float localSecondsSinceMidnight();

// Passes are paced against deadlines, not by a fixed sleep, so the time a
// frame takes to draw and show does not slow the animation down: the delay of
// a pass ends `iterations` durations after the end of the previous delay.
// After a pass without a delay (a key pass) or when far behind, the count
// starts again from now instead of catching up in a burst.
struct PassPacer {
    RealClock::time_point lastDeadline{};
    bool started = false;
};

RealClock::time_point nextDeadline(PassPacer& pacer, std::uint32_t iterations, RealClock::time_point now);
void forgetDeadline(PassPacer& pacer);

// How long the real-time back ends sleep at most between looks at their input
// while they wait (blink phases, pauses, long delays).
inline constexpr std::chrono::milliseconds inputLookInterval{5};
