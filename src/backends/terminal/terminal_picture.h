// The 640x480 picture as terminal character cells, and the bytes that bring
// a terminal from what it shows to the next picture.
//
// Limits:
// - Graphics are drawn with braille cells (2x4 dots, one colour per cell)
//   scaled to fit with the 4:3 proportion of the screen for the usual 1:2
//   cell shape, centred. Each dot stands for a block of pixels and is lit
//   when any pixel of the block is, so one-pixel lines never fall between
//   dots; where lines of several colours share a cell, the colour with the
//   most pixels wins. Half blocks would give two colours per cell but only
//   half the dots, which loses more of the thin lines this picture is made of.
// - A text-only screen (the intro and help) is shown as real characters in
//   their colours: on the 80x30 grid, centred, when the terminal has room;
//   otherwise compacted: blank rows and the common blank margin are left
//   out and, while rows are still too many, the two neighbouring rows that
//   are shortest together share one row. Text in colour 0 (black on black)
//   shows as blank but keeps its place, so a blinking prompt never moves the
//   layout.
// - Below minimumColumns x minimumRows only a request to enlarge is shown.
// - Colours: the 16 ANSI colours (SGR 30-37, 90-97) in the VGA order, or the
//   exact VGA colours with SGR 38;2;r;g;b. The background is black.
// - The encoder writes only changed cells, colour by colour so that each
//   colour is set once a frame (blanks first, then the colour in effect,
//   then the others), chooses the shortest cursor move (CUP, CUF, CUB, CUD,
//   CHA, CR LF, or rewriting a few unchanged cells), and wraps the
//   frame in synchronized output (CSI ?2026h/l). It assumes autowrap is off.
#pragma once

#include <string>
#include <vector>

#include "screen/palette.h"
#include "screen/screen.h"

inline constexpr int minimumColumns = 16;
inline constexpr int minimumRows = 6;

struct TerminalSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

enum class ColourDepth { ansi16, trueColour };

struct TerminalCell {
    char32_t glyph = U' ';
    ColourIndex colour = Colour::black;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// What the terminal shows, as far as the encoder knows. A default one (size
// 0x0) makes the next frame a full repaint, as does a change of size.
struct ShownCells {
    TerminalSize size;
    std::vector<TerminalCell> cells;  // row by row
    int cursorRow = -1;               // -1: unknown, the next move is absolute
    int cursorColumn = -1;
    int colour = -1;                  // foreground in effect; -1: the default
};

// The cells of the whole terminal for this picture.
std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, TerminalSize size);

// The bytes that turn what `shown` holds into `next` (cells of a terminal of
// `size`), and `shown` updated to match. Empty when nothing changed.
std::string encodeChanges(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth,
                          ShownCells& shown);

// One frame: composeCells, then encodeChanges.
std::string encodeFrame(const GraphicsScreen& screen, TerminalSize size, ColourDepth depth, ShownCells& shown);
