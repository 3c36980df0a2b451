/*
 * Collects the back ends this build was compiled with into one table. Each row holds its
 * command-line name and summary, an optional test of whether this machine can show it, and a
 * function that opens it. The command line gets its list of back ends from this table, and
 * openBackend uses the same table to open the back end for the run. A back end named on the
 * command line is opened by matching that name against the rows. With no name, the rows' tests are
 * asked in table order, and a row without a test, such as headless, is never picked this way.
 */
#include "app/backend_registry.h"

#include <array>
#include <string>
#include <string_view>

// Each program is built with a list of back ends (pointspin_program in
// src/CMakeLists.txt), which defines POINTSPIN_HAS_<NAME> for each of them.
#if POINTSPIN_HAS_BROWSER
#include "backends/browser/browser_backend.h"
#endif
#if POINTSPIN_HAS_HEADLESS
#include "backends/headless/headless_backend.h"
#include "output/input_file.h"
#include "output/output_file.h"
#endif
#if POINTSPIN_HAS_TERMINAL
#include "backends/terminal/terminal_backend.h"
#endif
#if POINTSPIN_HAS_WINDOW
#include "backends/window/window_backend.h"
#endif

namespace {
#if POINTSPIN_HAS_HEADLESS
// The size bound, 1 MiB, is handed to readInputFile and checked again on the text it returns, so
// that any longer text still ends with this function's own message.
constexpr std::size_t largestKeysFile = 1 << 20;
// Editors on some systems start a UTF-8 file with one; it is not a key.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The script's text, from --keys or --keys-file ("-": standard input).
Result<std::string> readScriptText(const Options& options) {
    // Without --keys-file, the --keys text is the script; with neither option an empty text goes
    // on to the parser.
    if (!options.keysFile) return options.keys.value_or("");
    Result<std::string> read = readInputFile(*options.keysFile, largestKeysFile, "key script");
    if (const Failure* failure = failureOf(read)) return *failure;
    std::string text = takeValue(std::move(read));
    if (text.size() > largestKeysFile) {
        // Standard input has no name of its own, so the message says where the text came from
        // instead of showing the "-".
        const std::string name =
            *options.keysFile == standardStreamName ? "from standard input" : shownInMessage(*options.keysFile);
        return Failure{"key script " + name + " is larger than 1 MiB"};
    }
    // Only a single mark at the very start is removed; one anywhere else stays in the text and
    // reaches the key parser.
    if (text.starts_with(byteOrderMark)) text.erase(0, byteOrderMark.size());
    return text;
}

Result<std::unique_ptr<Backend>> openHeadless(const Options& options) {
    Result<std::string> text = readScriptText(options);
    if (const Failure* failure = failureOf(text)) return *failure;
    Result<KeyScript> script = parseKeyScript(std::get<std::string>(text));
    if (const Failure* failure = failureOf(script)) return *failure;
    // The clock's seconds become whole ticks: adding 0.5 before the cast truncates rounds to the
    // nearest tick for the non-negative values the command line allows. Without --clock the run
    // starts at 0.
    const auto start =
        static_cast<std::int64_t>(options.clockSeconds.value_or(0.0) * hundredthsPerSecond + 0.5);
    return std::make_unique<HeadlessBackend>(takeValue(std::move(script)), start);
}
#endif

#if POINTSPIN_HAS_WINDOW || POINTSPIN_HAS_TERMINAL
RealtimeSettings realtimeSettings(const Options& options) {
    // Without --shots, screenshots go to the current directory.
    return RealtimeSettings{options.shotsFolder.value_or(".")};
}
#endif

#if POINTSPIN_HAS_TERMINAL
Result<std::unique_ptr<Backend>> openTerminal(const Options& options) {
    return openTerminalBackend(realtimeSettings(options), options.cells);
}
#endif

#if POINTSPIN_HAS_WINDOW
Result<std::unique_ptr<Backend>> openWindow(const Options& options) {
    return openWindowBackend(WindowSettings{options.windowed, realtimeSettings(options)});
}
#elif POINTSPIN_HAS_TERMINAL
// A desktop build without SDL2 still knows --window, to say why it cannot.
Result<std::unique_ptr<Backend>> openWindow(const Options&) {
    return Failure{"this build has no window; run it with --terminal or --headless"};
}
// With no test, the window row is never taken by the automatic choice in such a build, so --window
// is the only way to reach the message above.
bool (*const displayAvailable)() = nullptr;
#endif

#if POINTSPIN_HAS_BROWSER
Result<std::unique_ptr<Backend>> openBrowser(const Options&) {
    return openBrowserBackend();
}
#endif

// Returned when no back end was named and no row's test says yes. A build with only the headless
// back end, run without --headless, always ends here.
constexpr const char* noBackendMessage =
    "no display and no terminal to show the program on; run it with --headless (see --help)";

// In the order the automatic choice tries them.
const BackendRow rows[] = {
#if POINTSPIN_HAS_BROWSER
    {{"browser", "show the program on the web page (the web build's only back end)"}, browserAvailable,
     openBrowser},
#endif
#if POINTSPIN_HAS_WINDOW || POINTSPIN_HAS_TERMINAL
    {{"window", "show the program in a window (the default when a display is available)"}, displayAvailable,
     openWindow},
#endif
#if POINTSPIN_HAS_TERMINAL
    {{"terminal", "show the program in this terminal (the default without a display)"}, terminalAvailable,
     openTerminal},
#endif
#if POINTSPIN_HAS_HEADLESS
    {{"headless", "run without showing anything: scripted keys, a virtual clock"}, nullptr, openHeadless},
#endif
};

// Built once from the rows, in table order, so backendOptions can hand out a span over storage
// that lasts for the whole program.
const std::array<BackendOption, std::size(rows)> optionList = [] {
    std::array<BackendOption, std::size(rows)> list{};
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = rows[i].option;
    return list;
}();
}  // namespace

std::span<const BackendRow> backendTable() {
    return rows;
}

std::span<const BackendOption> backendOptions() {
    return optionList;
}

// A name matches at most one row and is opened even if its test would say no. A name with no row
// falls through to the automatic choice below.
Result<std::unique_ptr<Backend>> openBackend(const Options& options) {
    for (const BackendRow& row : rows)
        if (row.option.name == options.backend) return row.open(options);
    for (const BackendRow& row : rows)
        if (row.available && row.available()) return row.open(options);
    return Failure{noBackendMessage};
}
