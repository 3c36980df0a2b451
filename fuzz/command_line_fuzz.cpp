// The command line on any arguments: the input is split at NUL bytes into
// argv. A parse either fails with a message or gives options that keep every
// rule of how the options combine.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {
void require(bool holds) {
    if (!holds) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"pointspin"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    // The back ends of the program, as the command line sees them.
    constexpr BackendOption backends[] = {{"window", "a window"}, {"terminal", "a terminal"}, {"headless", "none"}};
    const auto parsed = parseCommandLine(backends, static_cast<int>(arguments.size()), argv.data());
    if (const Failure* failure = failureOf(parsed)) {
        require(!failure->message.empty());
        return 0;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) return 0;
    const bool headless = options.backend == headlessBackendName;
    require(!(options.keys && options.keysFile));
    require(headless || (!options.keys && !options.keysFile && !options.clockSeconds));
    require(!options.keysFile || !options.keysFile->empty());
    require(!options.pngPath || !options.pngPath->empty());
    require(!options.statePath || !options.statePath->empty());
    require(!(options.pngPath && options.statePath && *options.pngPath == *options.statePath));
    require(!options.seed || std::isfinite(*options.seed));
    require(!options.clockSeconds || (*options.clockSeconds >= 0 && *options.clockSeconds < 86400));
    require(!options.windowed || options.backend == windowBackendName || options.backend.empty());
    return 0;
}
