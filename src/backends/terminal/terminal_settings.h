// What the terminal is asked to show and how, chosen from what the
// environment says it can show (or from --cells), before it is taken over.
//
// - TERM=dumb is refused: such a terminal cannot move the cursor.
// - Output mode (a row of outputModes): the picture's pixels where the
//   terminal shows them, kitty graphics before sixel; which it shows is
//   asked of the terminal itself once it is taken over (terminal_answers.h),
//   except on the Linux console, which shows none. Otherwise cells: braille
//   where the locale's character set is UTF-8 and the terminal is not the
//   Linux console (whose fonts have no braille); there, half blocks; ASCII
//   where the character set is anything else, since UTF-8 would show as
//   garbage. The locale is the first set of LC_ALL, LC_CTYPE and LANG, as
//   the C library takes it. The cells the environment chooses also show
//   the text screens of a pixel mode.
// - --cells overrides the choice and asks nothing (a cell mode sends UTF-8
//   whatever the locale says, since the user knows the terminal).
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
#include "backends/terminal/kitty_encoder.h"
#include "backends/terminal/pixel_frames.h"
#include "backends/terminal/terminal_picture.h"
#include "platform/failure.h"

// A way of showing the program's screen in the terminal: a row each,
// --cells names one. A cell mode draws graphics as cells of its encoding; a
// pixel mode sends the picture's pixels, and draws as cells only what is
// text (or where the terminal gives no pixel size, in the cells the
// environment chose).
struct OutputMode {
    std::string_view name;
    const CellEncoding* cells;  // the cells graphics are drawn with; nullptr for pixels
    // The bytes that bring the terminal from what `shown` says it shows to
    // `screen`, and `shown` updated; empty when nothing changed.
    std::string (*encodeFrame)(const GraphicsScreen& screen, const CellView& view, ColourDepth depth,
                               ShownScreen& shown);
    std::string_view enterSequence;  // sent when the mode starts
    std::string_view leaveSequence;  // sent before the terminal is given back
    // Sent after a frame is cut short, which may leave the terminal waiting
    // for the rest of an image.
    std::string_view cutSequence;
};

std::string encodeCellFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown);

inline constexpr std::array<OutputMode, 5> outputModes = {{
    {"kitty", nullptr, encodeKittyFrame, "", kittyLeaveSequence, kittyEndTransmission},
    {"sixel", nullptr, encodeSixelFrame, sixelEnterSequence, sixelLeaveSequence, ""},
    {"braille", &brailleCells, encodeCellFrame, "", "", ""},
    {"blocks", &blockCells, encodeCellFrame, "", "", ""},
    {"ascii", &asciiCells, encodeCellFrame, "", "", ""},
}};

// The row of outputModes of that name; the name must be one of them.
constexpr const OutputMode& outputModeNamed(std::string_view name) {
    for (const OutputMode& mode : outputModes)
        if (mode.name == name) return mode;
    return outputModes.back();
}

// The variables that describe the terminal; empty when unset.
struct TerminalEnvironment {
    std::string term;       // TERM
    std::string colourTerm; // COLORTERM
    std::string noColour;   // NO_COLOR
    std::string locale;     // LC_ALL, else LC_CTYPE, else LANG
};

TerminalEnvironment readTerminalEnvironment();

struct TerminalSettings {
    // The cells that show the picture when there are no pixels.
    const OutputMode* cells = &outputModeNamed("braille");
    // The pixel mode that shows it instead: named by --cells, else found by
    // asking the terminal (askForPixels).
    const OutputMode* pixels = nullptr;
    bool askForPixels = false;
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
