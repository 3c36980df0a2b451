// The terminal back end: the program in a text terminal (see
// terminal_backend.cpp for its limits).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backends/realtime/realtime_backend.h"
#include "backends/terminal/terminal_settings.h"
#include "platform/backend.h"
#include "platform/failure.h"

// Whether standard input and output are both a terminal.
bool terminalAvailable();

// The terminal of standard input and output, shown as the environment (or
// --cells, `modeName`) says.
Result<std::unique_ptr<Backend>> openTerminalBackend(RealtimeSettings realtime, std::optional<std::string> modeName);

// The terminal whose input and output are these descriptors (a pty in the
// benchmarks), with settings chosen beforehand.
struct TerminalDevice {
    int input;
    int output;
};
Result<std::unique_ptr<Backend>> openTerminalBackendOn(RealtimeSettings realtime, TerminalDevice device,
                                                       TerminalSettings settings);
