// What every back end that shows the program to a person in real time
// shares: the window, the terminal, and any other that comes.
//
// - Time: the local clock for secondsSinceMidnight, and the play-speed delay
//   given real length: each busy-wait iteration lasts
//   busyWaitIterationDuration, paced against deadlines (see PassPacer).
// - Waiting: every wait sleeps, taking input as it comes; nothing spins.
// - Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run (RunEnded with
//   status 128 + the signal's number) at the back end's next look, at most
//   signalLookInterval later; the previous handlers come back when the back
//   end goes. A back end with no such signals (a web page) says so, and its
//   waits for a key then sleep until a key comes.
// - elapsedSeconds: real time from the first picture of the object (not the
//   intro screen) to now, so that passes / elapsedSeconds is the pass rate.
//
// A real-time back end implements show(), takeInput() and sleepUntil(); the
// calls of the Backend contract are made here from those.
#pragma once

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/backend.h"

using RealClock = std::chrono::steady_clock;

// One busy-wait iteration lasts this long, whatever the processor: the
// default 50001 iterations make a pass of 25.0005 ms, 40 passes a second.
inline constexpr std::chrono::nanoseconds busyWaitIterationDuration{500};

// No single sleep is longer than this, so a signal that lands just before a
// sleep starts is still acted on soon.
inline constexpr std::chrono::milliseconds signalLookInterval{50};

// The shell's status for a run ended by a signal: this plus its number.
inline constexpr int signalExitBase = 128;

// How long a wait between clock readings sleeps: the clock reads in
// hundredths, so sleeping one of them loses nothing a reading could tell.
inline constexpr std::chrono::milliseconds clockIdleSleep{10};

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

// Whether the process's ending signals end the run.
enum class EndingSignals { watched, none };

class RealtimeBackend : public Backend {
public:
    explicit RealtimeBackend(EndingSignals signals = EndingSignals::watched);
    ~RealtimeBackend() override;
    RealtimeBackend(const RealtimeBackend&) = delete;
    RealtimeBackend& operator=(const RealtimeBackend&) = delete;

    void present(const GraphicsScreen& screen) final;
    void collectKeys(KeyboardBuffer& keyboard) final;
    void waitForKeyPress(KeyboardBuffer& keyboard) final;
    float secondsSinceMidnight() final;
    void idleBetweenClockReadings(KeyboardBuffer& keyboard) final;
    void waitIterations(std::uint32_t iterations, KeyboardBuffer& keyboard) final;
    std::optional<double> elapsedSeconds() const final;

protected:
    // Shows a complete frame, or keeps it to show as soon as the display can
    // take it. Until the next show the screen holds this picture.
    virtual void show(const GraphicsScreen& screen) = 0;

    // Takes whatever input is there without waiting and types its keys;
    // returns whether a key went down (a Shift press alone counts).
    virtual bool takeInput(KeyboardBuffer& keyboard) = 0;

    // Sleeps until `wakeAt` at the latest, waking early for input or for
    // the display, and handles what woke it; returns whether a key went
    // down. May return at any time before `wakeAt`; RealClock::time_point::max()
    // (a wait for a key without signals to look for) has no time limit.
    virtual bool sleepUntil(RealClock::time_point wakeAt, KeyboardBuffer& keyboard) = 0;

    // Ends the run if an ending signal has come.
    static void endIfSignalled();

private:
    // Sleeps until `deadline`, or without one until a key goes down, taking
    // input as it comes.
    void waitUntil(std::optional<RealClock::time_point> deadline, KeyboardBuffer& keyboard);

    static constexpr std::array<int, 4> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool watchesSignals_;
    std::array<struct sigaction, endingSignals.size()> previousHandlers_{};
    PassPacer pacer_;
    std::optional<RealClock::time_point> firstPicture_;
};
