#include "platform/platform.h"

namespace {
void presentIfChanged(Platform& platform) {
    if (platform.screen.revision == platform.presentedRevision) return;
    platform.presentedRevision = platform.screen.revision;
    platform.backend->present(platform.screen);
}
}  // namespace

KeyCode pollKey(Platform& platform) {
    presentIfChanged(platform);
    platform.backend->collectKeys(platform.keyboard);
    return takeKey(platform.keyboard);
}

void waitForKey(Platform& platform) {
    presentIfChanged(platform);
    platform.backend->waitForKeyPress(platform.keyboard);
}

// Reading the clock lets no time pass and takes no keys: whatever is drawn
// before it is shown at the next call that does.
float secondsSinceMidnight(Platform& platform) {
    return platform.backend->secondsSinceMidnight();
}

void waitIterations(Platform& platform, std::uint32_t iterations) {
    presentIfChanged(platform);
    platform.backend->waitIterations(iterations, platform.keyboard);
}

void idleBetweenClockReadings(Platform& platform, float untilSeconds) {
    presentIfChanged(platform);
    platform.backend->idleBetweenClockReadings(platform.keyboard, untilSeconds);
}
