// The contract between the program and whatever shows its screen and feeds
// its keyboard: headless (virtual clock, scripted keys), an SDL2 window, or a
// text terminal. The core sees only `Platform` and the operations below; a
// back end implements `Backend`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/random_source.h"
#include "platform/screen.h"

class Backend {
public:
    virtual ~Backend() = default;

    // Called before every keyboard poll: show the framebuffer if it may have
    // changed and move whatever keys were typed into the buffer.
    virtual void serviceBeforePoll(const GraphicsScreen& screen, KeyboardBuffer& keyboard) = 0;

    // Blocks until the next key goes down (a Shift press alone counts) and
    // leaves that key, if it has a code, waiting in the buffer. Keys already
    // waiting do not end it.
    virtual void waitForKeyPress(const GraphicsScreen& screen, KeyboardBuffer& keyboard) = 0;

    // Local time of day in seconds, to the hundredth; 0 again at midnight.
    virtual float secondsSinceMidnight() = 0;

    // Called between clock readings of a timed wait, so that the wait can
    // sleep (and keep the display alive) instead of spinning.
    virtual void idleBetweenClockReadings(const GraphicsScreen& screen, KeyboardBuffer& keyboard) = 0;

    // The play-speed delay: `iterations` empty iterations of the busy-wait.
    // Real-time back ends give each iteration a fixed duration and sleep it
    // out; the headless one lets no time pass.
    virtual void waitIterations(std::uint32_t iterations, const GraphicsScreen& screen, KeyboardBuffer& keyboard) = 0;

    // Real time from the first frame to now, for back ends that run in it.
    virtual std::optional<double> elapsedSeconds() const { return std::nullopt; }
};

// How a run that did not end through SPACE ended: the script ran out, the
// window was closed, a signal arrived. Thrown by a back end from inside a
// keyboard or clock call; the entry catches it, writes its outputs and exits.
struct RunEnded {
    int exitStatus;
    std::string reason;
};

struct Platform {
    GraphicsScreen screen;
    KeyboardBuffer keyboard;
    RandomSource random;
    Backend* backend = nullptr;
    std::uint64_t passes = 0;  // main-loop passes run, for the state report
};

// The keyboard and clock operations of the program, over the back end.
KeyCode pollKey(Platform& platform);
void waitForKey(Platform& platform);
float secondsSinceMidnight(Platform& platform);
void waitIterations(Platform& platform, std::uint32_t iterations);
void idleBetweenClockReadings(Platform& platform);
