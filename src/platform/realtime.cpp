/*
 * Gives the real-time back ends the local time of day to the hundredth, and paces their delays on
 * the steady clock; nextDeadline and forgetDeadline share the state kept in a PassPacer.
 */
#include "platform/realtime.h"

#include <ctime>

namespace {
constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = 3600;
constexpr int hundredthsPerSecond = 100;
}  // namespace

float localSecondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    const auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
    const long wholeSeconds = local.tm_hour * secondsPerHour + local.tm_min * secondsPerMinute + local.tm_sec;
    // Example: 01:02:03 plus 437 ms is 3723 whole seconds and 43 hundredths, so 372343 hundredths,
    // returned as 3723.43.
    return static_cast<float>(wholeSeconds * hundredthsPerSecond + hundredths) / hundredthsPerSecond;
}

RealClock::time_point nextDeadline(PassPacer& pacer, std::uint32_t iterations, RealClock::time_point now) {
    const auto length = busyWaitIterationDuration * iterations;
    // Behind by more than a whole delay: start afresh rather than burst.
    if (!pacer.started || now - pacer.lastDeadline > length) pacer.lastDeadline = now;
    pacer.lastDeadline += length;
    pacer.started = true;
    return pacer.lastDeadline;
}

void forgetDeadline(PassPacer& pacer) {
    pacer.started = false;
}
