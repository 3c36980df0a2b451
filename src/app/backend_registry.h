// The back ends the program can run on, and how the entry picks one.
//
// Adding a back end: a folder under backends/ with its own CMake library,
// its name in the list of back ends of the programs that have it
// (pointspin_program in src/CMakeLists.txt), and one row in the table of
// backend_registry.cpp. A back end provides
// - a class implementing Backend (platform/backend.h); one that shows the
//   program in real time derives from RealtimeBackend
//   (backends/realtime/realtime_backend.h) and implements show(),
//   takeInput() and sleepUntil();
// - a function that opens it, returning the back end or a Failure, and
//   taking over whatever it needs (a display, a terminal) only then;
// - optionally, a test of whether this machine can show it, for the
//   automatic choice.
#pragma once

#include <memory>
#include <span>

#include "app/command_line.h"
#include "platform/backend.h"
#include "platform/failure.h"

struct BackendRow {
    BackendOption option;
    // Whether the automatic choice may take it, asked in table order;
    // nullptr when it runs only when chosen.
    bool (*available)();
    Result<std::unique_ptr<Backend>> (*open)(const Options& options);
};

std::span<const BackendRow> backendTable();
std::span<const BackendOption> backendOptions();

// The chosen back end, or the first of the table that this machine can show.
Result<std::unique_ptr<Backend>> openBackend(const Options& options);
