// The window back end: the program in an SDL2 window (see window_backend.cpp
// for its limits).
#pragma once

#include <memory>

#include "backends/realtime/realtime_backend.h"
#include "platform/backend.h"
#include "platform/failure.h"

struct WindowSettings {
    bool windowed = false;  // start in a window instead of full screen
    RealtimeSettings realtime;
};

// Whether an X11 or Wayland display is there to open a window on.
bool displayAvailable();

Result<std::unique_ptr<Backend>> openWindowBackend(const WindowSettings& settings);
