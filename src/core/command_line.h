// The command line: which back end runs the program, and what a headless or
// recorded run reads and writes.
#pragma once

#include <optional>
#include <string>
#include <variant>

enum class BackendChoice { automatic, headless, window, terminal };

struct Options {
    BackendChoice backend = BackendChoice::automatic;
    bool windowed = false;
    std::optional<std::string> keys;
    std::optional<std::string> keysFile;
    std::optional<double> seed;
    std::optional<double> clockSeconds;
    std::optional<std::string> pngPath;
    std::optional<std::string> statePath;  // "-" for standard output
    bool help = false;
};

struct CommandLineError {
    std::string message;
};

std::variant<Options, CommandLineError> parseCommandLine(int argc, const char* const* argv);
std::string usageText();
