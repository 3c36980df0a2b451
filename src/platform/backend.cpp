// The program's keyboard and clock operations: each hands the back end the
// chance to present and collect input, then works on the shared buffer.
#include "platform/backend.h"

KeyCode pollKey(Platform& platform) {
    platform.backend->serviceBeforePoll(platform.screen, platform.keyboard);
    return takeKey(platform.keyboard);
}

void waitForKey(Platform& platform) {
    platform.backend->waitForKeyPress(platform.screen, platform.keyboard);
}

float secondsSinceMidnight(Platform& platform) {
    return platform.backend->secondsSinceMidnight();
}

void waitIterations(Platform& platform, std::uint32_t iterations) {
    platform.backend->waitIterations(iterations, platform.screen, platform.keyboard);
}

void idleBetweenClockReadings(Platform& platform) {
    platform.backend->idleBetweenClockReadings(platform.screen, platform.keyboard);
}
