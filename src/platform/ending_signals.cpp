#include "platform/ending_signals.h"

#include <csignal>

#include "platform/backend.h"

namespace {
// Set by the handler, read between steps: a signal handler may touch
// nothing else.
volatile std::sig_atomic_t noted = 0;
// Watches kept at once: the outermost one starts with nothing noted, an
// inner one keeps what came before it.
int watchesKept = 0;

extern "C" void noteEndingSignal(int number) {
    noted = number;
}
}  // namespace

EndingSignalWatch::EndingSignalWatch() {
    if (watchesKept++ == 0) noted = 0;
    struct sigaction action {};
    action.sa_handler = noteEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal cuts a sleep or a blocked write short
    for (std::size_t i = 0; i < endingSignalNumbers.size(); ++i)
        sigaction(endingSignalNumbers[i], &action, &previousHandlers_[i]);
}

EndingSignalWatch::~EndingSignalWatch() {
    for (std::size_t i = 0; i < endingSignalNumbers.size(); ++i) sigaction(endingSignalNumbers[i], &previousHandlers_[i], nullptr);
    --watchesKept;
}

int endingSignalNoted() {
    return noted;
}

void endRunIfSignalled() {
    if (const int signal = noted) throw RunEnded{signalExitBase + signal, "signal"};
}

int takeEndingSignal() {
    const int signal = noted;
    noted = 0;
    return signal;
}
