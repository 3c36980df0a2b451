// What the terminal is asked to show and how, chosen from what the
// environment says it can show (or from --cells), before it is taken over.
//
// - TERM=dumb is refused: such a terminal cannot move the cursor.
// - Output mode (a row of outputModes): braille where the locale's
//   character set is UTF-8 and the terminal is not the Linux console (whose
//   fonts have no braille); there, half blocks; ASCII where the character set
//   is anything else, since UTF-8 would show as garbage. The locale is the
//   first set of LC_ALL, LC_CTYPE and LANG, as the C library takes it.
//   --cells overrides the choice (and sends UTF-8 whatever the locale says,
//   since the user knows the terminal).
// - Colours: none when NO_COLOR is set and not empty; 24-bit when COLORTERM
//   is truecolor or 24bit; 256 when TERM names a 256color terminal; else the
//   16 ANSI colours.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "backends/terminal/cell_encoder.h"
#include "backends/terminal/key_decoder.h"
#include "backends/terminal/terminal_picture.h"
#include "platform/failure.h"

// A way of showing the program's screen in the terminal: a row each,
// --cells names one. Every mode so far draws graphics as cells of an
// encoding; a mode that sends pixels is a row with its own encodeFrame.
struct OutputMode {
    std::string_view name;
    const CellEncoding* cells;  // the cells graphics are drawn with
    // The bytes that bring the terminal from what `shown` says it shows to
    // `screen`, and `shown` updated; empty when nothing changed.
    std::string (*encodeFrame)(const GraphicsScreen& screen, const CellView& view, ColourDepth depth,
                               ShownCells& shown);
};

std::string encodeCellFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownCells& shown);

inline constexpr std::array<OutputMode, 3> outputModes = {{
    {"braille", &brailleCells, encodeCellFrame},
    {"blocks", &blockCells, encodeCellFrame},
    {"ascii", &asciiCells, encodeCellFrame},
}};

// The variables that describe the terminal; empty when unset.
struct TerminalEnvironment {
    std::string term;       // TERM
    std::string colourTerm; // COLORTERM
    std::string noColour;   // NO_COLOR
    std::string locale;     // LC_ALL, else LC_CTYPE, else LANG
};

TerminalEnvironment readTerminalEnvironment();

struct TerminalSettings {
    const OutputMode* mode = &outputModes[0];
    ColourDepth depth = ColourDepth::ansi16;
};

// The settings for this environment; `modeName` is --cells when given.
Result<TerminalSettings> chooseTerminalSettings(const TerminalEnvironment& environment,
                                                std::optional<std::string_view> modeName);

// The shape of a cell, from the window's size in pixels (TIOCGWINSZ) or
// from the answer to cellSizeQuery (CSI 6 ; height ; width t); nullopt when
// the terminal gave none or one no font has (wider than tall, or more than
// four times as tall as wide).
inline constexpr std::string_view cellSizeQuery = "\x1b[16t";
std::optional<CellShape> cellShapeOfWindow(TerminalSize size, int pixelWidth, int pixelHeight);
std::optional<CellShape> cellShapeOfReply(const TerminalReply& reply);

// Whether the locale's character set is UTF-8 ("C.UTF-8", "en_GB.utf8@euro").
bool localeIsUtf8(std::string_view locale);
