// The terminal back end: the program in a text terminal (see
// terminal_backend.cpp for its limits).
#pragma once

#include <memory>

#include "backends/realtime/realtime_backend.h"
#include "platform/backend.h"
#include "platform/failure.h"

// Whether standard input and output are both a terminal.
bool terminalAvailable();

Result<std::unique_ptr<Backend>> openTerminalBackend(RealtimeSettings settings = {});
