// The back ends that run in real time, and how the entry finds out which of
// them this machine can show. Each returns nullptr and sets `error` (one line)
// when it cannot start.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

struct WindowOptions {
    bool windowed = false;  // start in a window instead of full screen
};

// Whether an X11 or Wayland display is there to open a window on.
bool displayAvailable();
std::unique_ptr<Backend> openWindowBackend(const WindowOptions& options, std::string& error);

// Whether standard input and output are both a terminal.
bool terminalAvailable();
std::unique_ptr<Backend> openTerminalBackend(std::string& error);
