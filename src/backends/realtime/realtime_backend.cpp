#include "backends/realtime/realtime_backend.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace {
constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = 3600;
constexpr double secondsPerDay = 86400.0;

// The local time of day: whole seconds since midnight and the part of the
// current second gone by.
struct LocalTime {
    long wholeSeconds;
    std::chrono::system_clock::duration sinceSecond;
};

LocalTime localTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_hour * secondsPerHour + local.tm_min * secondsPerMinute + local.tm_sec,
            now - std::chrono::system_clock::from_time_t(seconds)};
}

// How long until the clock reads `untilSeconds` (past 86400: a reading of
// the next day); negative once it has.
std::chrono::duration<double> timeUntilReading(float untilSeconds) {
    const LocalTime now = localTimeNow();
    double remaining =
        untilSeconds - (static_cast<double>(now.wholeSeconds) + std::chrono::duration<double>(now.sinceSecond).count());
    // The wait began before midnight and it is now after: the target lies a
    // day closer than the reading makes it look.
    if (remaining > secondsPerDay / 2) remaining -= secondsPerDay;
    return std::chrono::duration<double>(remaining);
}
}  // namespace

float localSecondsSinceMidnight() {
    const LocalTime now = localTimeNow();
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.sinceSecond).count() * hundredthsPerSecond / 1000;
    return static_cast<float>(now.wholeSeconds * hundredthsPerSecond + hundredths) / hundredthsPerSecond;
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

RealClock::duration clockIdleLength(float untilSeconds) {
    const auto remaining = std::chrono::duration_cast<RealClock::duration>(timeUntilReading(untilSeconds));
    // A hundredth more than the time left, so that the next reading, which
    // drops the rest of its hundredth, has got there.
    return std::clamp(remaining + clockIdleSleep, RealClock::duration{clockIdleSleep},
                      RealClock::duration{longestClockIdle});
}

RealtimeBackend::RealtimeBackend(RealtimeSettings settings) : settings_(std::move(settings)) {}

RealtimeBackend::~RealtimeBackend() = default;

void RealtimeBackend::endIfSignalled() {
    endRunIfSignalled();
}

void RealtimeBackend::present(const GraphicsScreen& screen) {
    if (!firstPicture_ && screen.graphicsDrawn) firstPicture_ = RealClock::now();
    onShow_ = &screen;
    show(screen);
}

void RealtimeBackend::collectKeys(KeyboardBuffer& keyboard) {
    endIfSignalled();
    takeInput(keyboard);
    // A pass that takes a key has no delay: the next delay counts from its
    // own start instead of from a deadline that lies in the past.
    if (!keyboard.waiting.empty()) forgetDeadline(pacer_);
}

void RealtimeBackend::waitForKeyPress(KeyboardBuffer& keyboard) {
    endIfSignalled();
    // Whatever was typed before the wait began is already waiting and does
    // not end it.
    takeInput(keyboard);
    waitUntil(std::nullopt, keyboard);
    forgetDeadline(pacer_);
}

float RealtimeBackend::secondsSinceMidnight() {
    endIfSignalled();
    return localSecondsSinceMidnight();
}

void RealtimeBackend::idleBetweenClockReadings(KeyboardBuffer& keyboard, float untilSeconds) {
    endIfSignalled();
    waitUntil(RealClock::now() + clockIdleLength(untilSeconds), keyboard);
}

void RealtimeBackend::waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) {
    endIfSignalled();
    waitUntil(nextDeadline(pacer_, iterations, RealClock::now()), keyboard);
}

std::optional<double> RealtimeBackend::elapsedSeconds() const {
    if (!firstPicture_) return std::nullopt;
    return std::chrono::duration<double>(RealClock::now() - *firstPicture_).count();
}

std::chrono::nanoseconds RealtimeBackend::playTime() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(RealClock::now() - opened_);
}

bool RealtimeBackend::isScreenshotKey(const KeyCode& key) {
    return key == extendedKey(ScanCode::f12);
}

void RealtimeBackend::waitUntil(std::optional<RealClock::time_point> deadline, KeyboardBuffer& keyboard) {
    // A back end whose sleeps end when a signal comes can sleep as long as
    // there is nothing to do; any other looks at the signals now and then.
    const RealClock::duration longestSleep =
        sleepEndsOnSignal() ? RealClock::duration{idleLookInterval} : RealClock::duration{signalLookInterval};
    bool keyWentDown = false;
    while (true) {
        endIfSignalled();
        keyWentDown = takeInput(keyboard) || keyWentDown;
        if (!deadline && keyWentDown) return;
        const auto now = RealClock::now();
        if (deadline && now >= *deadline) return;
        auto wakeAt = now + longestSleep;
        if (deadline) wakeAt = std::min(wakeAt, *deadline);
        keyWentDown = sleepUntil(wakeAt, keyboard) || keyWentDown;
    }
}
