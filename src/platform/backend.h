// The contract between the program and whatever shows its screen, feeds its
// keyboard and tells it the time: headless (virtual clock, scripted keys), an
// SDL2 window, a text terminal. A back end implements `Backend`; the program
// reaches it only through the operations of platform.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "input/keyboard.h"
#include "screen/screen.h"

// One busy-wait iteration stands for this long, whatever the processor: the
// default 50001 iterations make a pass of 25.0005 ms, 40 passes a second.
// Real-time back ends sleep it out; the headless one counts it as virtual
// time.
inline constexpr std::chrono::nanoseconds busyWaitIterationDuration{500};

class Backend {
public:
    virtual ~Backend() = default;

    // A frame is complete: show it, now or as soon as the display can take
    // it. Called before any other call whenever the picture has changed since
    // the last present; until the next present the screen holds this picture.
    virtual void present(const GraphicsScreen& screen) = 0;

    // Moves whatever keys were typed into the buffer; never waits.
    virtual void collectKeys(KeyboardBuffer& keyboard) = 0;

    // Blocks until the next key goes down (a Shift press alone counts) and
    // leaves that key, if it has a code, waiting in the buffer. Keys already
    // waiting do not end it.
    virtual void waitForKeyPress(KeyboardBuffer& keyboard) = 0;

    // Local time of day in seconds, to the hundredth; 0 again at midnight.
    virtual float secondsSinceMidnight() = 0;

    // Called between clock readings of a timed wait, so that the wait can
    // sleep (taking keys as they come) instead of spinning. The wait ends
    // when the clock reads `untilSeconds` (seconds since midnight, past
    // 86400 when it ends after midnight): a back end may sleep until about
    // then. It may return sooner; the caller reads the clock again.
    virtual void idleBetweenClockReadings(KeyboardBuffer& keyboard, float untilSeconds) = 0;

    // The play-speed delay: `iterations` empty iterations of the busy-wait.
    // Real-time back ends give each iteration a fixed duration and sleep it
    // out; the headless one lets no time pass.
    virtual void waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) = 0;

    // Real time from the first picture of the object to now, for back ends
    // that run in real time.
    virtual std::optional<double> elapsedSeconds() const { return std::nullopt; }

    // How long the program has played on this back end's clock, counted
    // from any fixed start: real time for back ends that run in real time;
    // in a run without one, the time its waits stand for. What a recorder
    // gives each frame as its length.
    virtual std::chrono::nanoseconds playTime() const = 0;
};

// Passes every call on to another back end: the base of whatever watches a
// back end at work (a recorder, a test) by overriding the calls it needs.
class BackendWrapper : public Backend {
public:
    explicit BackendWrapper(Backend& inner) : inner_(inner) {}

    void present(const GraphicsScreen& screen) override { inner_.present(screen); }
    void collectKeys(KeyboardBuffer& keyboard) override { inner_.collectKeys(keyboard); }
    void waitForKeyPress(KeyboardBuffer& keyboard) override { inner_.waitForKeyPress(keyboard); }
    float secondsSinceMidnight() override { return inner_.secondsSinceMidnight(); }
    void idleBetweenClockReadings(KeyboardBuffer& keyboard, float untilSeconds) override {
        inner_.idleBetweenClockReadings(keyboard, untilSeconds);
    }
    void waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) override {
        inner_.waitIterations(iterations, keyboard);
    }
    std::optional<double> elapsedSeconds() const override { return inner_.elapsedSeconds(); }
    std::chrono::nanoseconds playTime() const override { return inner_.playTime(); }

protected:
    Backend& inner_;
};

// How a run that did not end through SPACE ended: the script ran out, the
// window was closed, a signal arrived, the display went away. Thrown by a
// back end from inside one of its calls; the runner catches it, and the
// entry writes the outputs.
struct RunEnded {
    int exitStatus;
    std::string reason;
    std::string message = {};  // a line for standard error when the ending is a fault
};

// The clock's resolution, and the length of its day.
inline constexpr int hundredthsPerSecond = 100;
inline constexpr std::int64_t hundredthsPerDay = std::int64_t{86'400} * hundredthsPerSecond;
