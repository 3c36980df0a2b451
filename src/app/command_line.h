// The command line: which back end runs the program, and what a headless or
// recorded run reads and writes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/failure.h"

// A back end as the command line knows it: --NAME chooses it.
struct BackendOption {
    std::string_view name;
    std::string_view summary;  // its line in --help
};

// The back ends that options of their own belong to.
inline constexpr std::string_view headlessBackendName = "headless";  // --keys, --keys-file, --clock
inline constexpr std::string_view windowBackendName = "window";      // --windowed
inline constexpr std::string_view terminalBackendName = "terminal";  // --cells

struct Options {
    std::string backend;  // the name of the chosen back end; empty: choose one

    bool windowed = false;
    std::optional<std::string> cells;  // --cells: how the terminal shows the picture
    std::optional<std::string> keys;
    std::optional<std::string> keysFile;
    std::optional<double> seed;
    std::optional<double> clockSeconds;
    std::optional<std::string> pngPath;
    std::optional<std::string> statePath;  // "-" for standard output
    std::optional<std::string> recordPath;  // an animated GIF of every frame shown
    std::optional<std::string> shotsFolder;  // where the screenshot key saves (window, terminal)
    bool help = false;
    bool version = false;
};

Result<Options> parseCommandLine(std::span<const BackendOption> backends, int argc, const char* const* argv);
std::string usageText(std::span<const BackendOption> backends);
