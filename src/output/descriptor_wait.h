// Waiting for a pipe or a terminal to take or give bytes, without waiting
// past an ending signal.
#pragma once

#include <poll.h>

#include <chrono>

#include "platform/ending_signals.h"

// How long one look waits before it checks for an ending signal again; a
// signal usually cuts the wait short anyway.
inline constexpr std::chrono::milliseconds descriptorLookInterval{100};

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT) or has an
// error to report; false when an ending signal came first.
inline bool waitForDescriptor(int fd, short events) {
    while (!endingSignalNoted()) {
        pollfd look{fd, events, 0};
        if (poll(&look, 1, static_cast<int>(descriptorLookInterval.count())) > 0) return true;
    }
    return false;
}
