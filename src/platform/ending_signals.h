// The signals that end a run the way closing it does, outputs and all:
// SIGINT, SIGTERM, SIGHUP and SIGQUIT. While an EndingSignalWatch is kept
// they are noted instead of ending the process; whatever runs looks between
// its steps (a back end at each call, a write at each wait) and ends there.
// The entry keeps one for the whole program, so that a signal that comes
// while the outputs are written lets them finish, temporary files removed;
// a real-time back end keeps its own as well, so that it works on its own.
#pragma once

#include <signal.h>

#include <array>

// The shell's status for a run ended by a signal: this plus its number.
inline constexpr int signalExitBase = 128;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT.
inline constexpr std::array<int, 4> endingSignalNumbers = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class EndingSignalWatch {
public:
    EndingSignalWatch();
    ~EndingSignalWatch();
    EndingSignalWatch(const EndingSignalWatch&) = delete;
    EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;

private:
    std::array<struct sigaction, endingSignalNumbers.size()> previousHandlers_{};
};

// The number of the last ending signal noted, or 0.
int endingSignalNoted();

// Ends the run (RunEnded, status 128 + the signal's number) if an ending
// signal has been noted.
void endRunIfSignalled();

// Returns the ending signal noted, if any, and forgets it, so that one that
// comes later can be told from it.
int takeEndingSignal();
