/*
 * Chooses the output mode, the colour depth and whether to ask the terminal for pixels, from
 * environment variables and an optional --cells name; it also works out a cell's proportions.
 * chooseTerminalSettings refuses TERM=dumb and takes the depth from NO_COLOR, COLORTERM and TERM.
 * It then uses the named mode, or falls back to cells picked by locale and console. Both
 * cell-shape readers go through plausibleShape, which reduces an accepted width and height by
 * their gcd.
 */
#include "backends/terminal/terminal_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <numeric>

namespace {
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable becomes empty, so unset and empty are treated alike.
    return value ? value : "";
}

bool isLinuxConsole(std::string_view term) {
    return term == "linux" || term.starts_with("linux-");
}

ColourDepth colourDepthOf(const TerminalEnvironment& environment) {
    // NO_COLOR takes precedence over COLORTERM and TERM, but only when it is not empty.
    if (!environment.noColour.empty()) return ColourDepth::none;
    if (environment.colourTerm == "truecolor" || environment.colourTerm == "24bit") return ColourDepth::trueColour;
    if (environment.term.find("256color") != std::string::npos) return ColourDepth::ansi256;
    return ColourDepth::ansi16;
}

// A value as a message may quote it: printable ASCII, cut short.
std::string quotable(std::string_view text) {
    constexpr std::size_t longest = 40;
    std::string quoted;
    // Only the first 40 bytes are quoted, each one outside printable ASCII shown as '?'; a longer
    // value gets "...".
    for (const char c : text.substr(0, longest)) quoted += c >= ' ' && c < '\x7f' ? c : '?';
    return text.size() > longest ? quoted + "..." : quoted;
}

std::string modeNames() {
    std::string names;
    for (std::size_t i = 0; i < outputModes.size(); ++i) {
        // With five modes this gives "kitty, sixel, braille, blocks or ascii".
        if (i > 0) names += i + 1 == outputModes.size() ? " or " : ", ";
        names += outputModes[i].name;
    }
    return names;
}
}  // namespace

// A shape a font can have, reduced.
std::optional<CellShape> plausibleShape(long width, long height) {
    constexpr long tallest = 4;
    // A cell wider than tall, or more than four times as tall as wide, is refused; 8x16 has a gcd
    // of 8 and becomes 1x2.
    if (width <= 0 || height < width || height > tallest * width) return std::nullopt;
    const long common = std::gcd(width, height);
    return CellShape{static_cast<int>(width / common), static_cast<int>(height / common)};
}

std::optional<CellShape> cellShapeOfWindow(TerminalSize size, int pixelWidth, int pixelHeight) {
    if (size.columns <= 0 || size.rows <= 0) return std::nullopt;
    // A cell is pixelWidth / columns by pixelHeight / rows.
    return plausibleShape(static_cast<long>(pixelWidth) * size.rows, static_cast<long>(pixelHeight) * size.columns);
}

std::optional<CellShape> cellShapeOfReply(const TerminalReply& reply) {
    constexpr int cellSizeReport = 6;
    // Only CSI replies ending in 't' with no private marker are read.
    if (reply.introducer != '[' || reply.marker != 0 || reply.final != 't') return std::nullopt;
    int numbers[3] = {};
    const char* at = reply.body.data();
    const char* end = at + reply.body.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        // The first two numbers must be followed by ';' and the third must end the body exactly;
        // next + 1 skips the semicolon. "6;16;8" gives 6, 16 and 8.
        if (error != std::errc{} || (i < 2 ? next == end || *next != ';' : next != end)) return std::nullopt;
        at = next + 1;
    }
    if (numbers[0] != cellSizeReport) return std::nullopt;
    // The reply gives the height before the width.
    return plausibleShape(numbers[2], numbers[1]);
}

std::string encodeCellFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown) {
    // Of `shown`, a cell mode uses only its cells.
    return encodeFrame(screen, view, depth, shown.cells);
}

TerminalEnvironment readTerminalEnvironment() {
    TerminalEnvironment environment{variable("TERM"), variable("COLORTERM"), variable("NO_COLOR"), {}};
    // The first variable that is set and not empty wins; if none is, the locale stays empty.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        environment.locale = variable(name);
        if (!environment.locale.empty()) break;
    }
    return environment;
}

bool localeIsUtf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    // The modifier after '@' is dropped, and case, '-' and '_' are ignored, so "en_GB.UTF-8@euro"
    // becomes "utf8". A locale with no dot, such as "C", is not UTF-8.
    codeset = codeset.substr(0, codeset.find('@'));
    std::string plain;
    for (const char c : codeset)
        if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plain == "utf8";
}

Result<TerminalSettings> chooseTerminalSettings(const TerminalEnvironment& environment,
                                                std::optional<std::string_view> modeName) {
    if (environment.term == "dumb")
        return Failure{"a dumb terminal (TERM=dumb) cannot show the picture; try --headless"};
    TerminalSettings settings;
    settings.depth = colourDepthOf(environment);
    if (modeName) {
        const auto named = std::find_if(outputModes.begin(), outputModes.end(),
                                        [&](const OutputMode& mode) { return mode.name == *modeName; });
        if (named == outputModes.end())
            return Failure{"option --cells needs " + modeNames() + ", not '" + quotable(*modeName) +
                           "' (see --help)"};
        // A named cell mode returns at once, leaving askForPixels false.
        if (named->cells) {
            settings.cells = &*named;
            return settings;
        }
        // A named pixel mode carries on, so text screens still get cells chosen by locale and
        // console; askForPixels ends false because a name was given.
        settings.pixels = &*named;
    }
    // The cells for text, and for the picture where no pixels show.
    if (!localeIsUtf8(environment.locale))
        settings.cells = &outputModeNamed("ascii");
    else if (isLinuxConsole(environment.term))
        settings.cells = &outputModeNamed("blocks");
    else
        settings.cells = &outputModeNamed("braille");
    // The Linux console shows no pixels, and answers no question about them.
    settings.askForPixels = !modeName && !isLinuxConsole(environment.term);
    return settings;
}
