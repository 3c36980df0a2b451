#include "backends/realtime/realtime_backend.h"

#include <algorithm>
#include <csignal>
#include <ctime>

namespace {
constexpr int secondsPerMinute = 60;
constexpr int secondsPerHour = 3600;

// Set by the handler, read by the back end between its calls: a signal
// handler may touch nothing else.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int number) {
    pendingSignal = number;
}
}  // namespace

float localSecondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() * hundredthsPerSecond / 1000;
    const long wholeSeconds = local.tm_hour * secondsPerHour + local.tm_min * secondsPerMinute + local.tm_sec;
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

RealtimeBackend::RealtimeBackend(EndingSignals signals) : watchesSignals_(signals == EndingSignals::watched) {
    pendingSignal = 0;
    if (!watchesSignals_) return;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal cuts a sleep short
    for (std::size_t i = 0; i < endingSignals.size(); ++i)
        sigaction(endingSignals[i], &action, &previousHandlers_[i]);
}

RealtimeBackend::~RealtimeBackend() {
    if (!watchesSignals_) return;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &previousHandlers_[i], nullptr);
}

void RealtimeBackend::endIfSignalled() {
    if (const int signal = pendingSignal) throw RunEnded{signalExitBase + signal, "signal"};
}

void RealtimeBackend::present(const GraphicsScreen& screen) {
    if (!firstPicture_ && screen.graphicsDrawn) firstPicture_ = RealClock::now();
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

void RealtimeBackend::idleBetweenClockReadings(KeyboardBuffer& keyboard) {
    endIfSignalled();
    waitUntil(RealClock::now() + clockIdleSleep, keyboard);
}

void RealtimeBackend::waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) {
    endIfSignalled();
    waitUntil(nextDeadline(pacer_, iterations, RealClock::now()), keyboard);
}

std::optional<double> RealtimeBackend::elapsedSeconds() const {
    if (!firstPicture_) return std::nullopt;
    return std::chrono::duration<double>(RealClock::now() - *firstPicture_).count();
}

void RealtimeBackend::waitUntil(std::optional<RealClock::time_point> deadline, KeyboardBuffer& keyboard) {
    bool keyWentDown = false;
    while (true) {
        endIfSignalled();
        keyWentDown = takeInput(keyboard) || keyWentDown;
        if (!deadline && keyWentDown) return;
        const auto now = RealClock::now();
        if (deadline && now >= *deadline) return;
        auto wakeAt = deadline.value_or(RealClock::time_point::max());
        if (watchesSignals_) wakeAt = std::min(wakeAt, now + signalLookInterval);
        keyWentDown = sleepUntil(wakeAt, keyboard) || keyWentDown;
    }
}
