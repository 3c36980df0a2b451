#include "app/backend_registry.h"

#include <array>
#include <fstream>
#include <string>

#include "backends/headless/headless_backend.h"
#include "backends/terminal/terminal_backend.h"
#if POINTSPIN_HAS_WINDOW
#include "backends/window/window_backend.h"
#endif

namespace {
constexpr std::size_t largestKeysFile = 1 << 20;

// The script's text, from --keys or --keys-file.
Result<std::string> readScriptText(const Options& options) {
    if (!options.keysFile) return options.keys.value_or("");
    const Failure unreadable{"cannot read key script " + *options.keysFile};
    std::ifstream file(*options.keysFile, std::ios::binary);
    if (!file) return unreadable;
    std::string text;
    text.resize(largestKeysFile + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) return unreadable;
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > largestKeysFile) return Failure{"key script " + *options.keysFile + " is larger than 1 MiB"};
    return text;
}

Result<std::unique_ptr<Backend>> openHeadless(const Options& options) {
    Result<std::string> text = readScriptText(options);
    if (const Failure* failure = failureOf(text)) return *failure;
    Result<KeyScript> script = parseKeyScript(std::get<std::string>(text));
    if (const Failure* failure = failureOf(script)) return *failure;
    const auto start =
        static_cast<std::int64_t>(options.clockSeconds.value_or(0.0) * hundredthsPerSecond + 0.5);
    return std::make_unique<HeadlessBackend>(takeValue(std::move(script)), start);
}

Result<std::unique_ptr<Backend>> openTerminal(const Options& options) {
    return openTerminalBackend(options.cells);
}

#if POINTSPIN_HAS_WINDOW
Result<std::unique_ptr<Backend>> openWindow(const Options& options) {
    return openWindowBackend(WindowSettings{options.windowed});
}
#else
Result<std::unique_ptr<Backend>> openWindow(const Options&) {
    return Failure{"this build has no window; run it with --terminal or --headless"};
}
bool (*const displayAvailable)() = nullptr;
#endif

constexpr const char* noBackendMessage =
    "no display and no terminal to show the program on; run it with --headless (see --help)";

// In the order the automatic choice tries them.
const std::array<BackendRow, 3> rows = {{
    {{"window", "show the program in a window (the default when a display is available)"}, displayAvailable,
     openWindow},
    {{"terminal", "show the program in this terminal (the default without a display)"}, terminalAvailable,
     openTerminal},
    {{"headless", "run without showing anything: scripted keys, a virtual clock"}, nullptr, openHeadless},
}};

const std::array<BackendOption, rows.size()> optionList = [] {
    std::array<BackendOption, rows.size()> list{};
    for (std::size_t i = 0; i < rows.size(); ++i) list[i] = rows[i].option;
    return list;
}();
}  // namespace

std::span<const BackendRow> backendTable() {
    return rows;
}

std::span<const BackendOption> backendOptions() {
    return optionList;
}

Result<std::unique_ptr<Backend>> openBackend(const Options& options) {
    for (const BackendRow& row : rows)
        if (row.option.name == options.backend) return row.open(options);
    for (const BackendRow& row : rows)
        if (row.available && row.available()) return row.open(options);
    return Failure{noBackendMessage};
}
