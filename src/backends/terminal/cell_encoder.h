// The bytes that bring a terminal from the cells it shows to the next ones.
//
// - Colours, by what the terminal can show (ColourDepth): none (NO_COLOR:
//   the default colours, no colour escapes at all), the 16 ANSI colours (SGR
//   30-37, 90-97, in the VGA order; brown can only be ANSI yellow there), the
//   nearest of the 256 indexed colours (SGR 38;5, brown a brown), or the
//   exact VGA colours (SGR 38;2). The background is black but for none.
// - Only changed cells are written, colour by colour so that each colour is
//   set once a frame (the colour in effect first, then the others, then the
//   blanks not yet written on the way), each row's runs of neighbours left
//   to right or right to left, whichever the cursor reaches more cheaply,
//   with the shortest cursor move: CUP, CUF, CUB, CUD, CHA, line feeds,
//   backspaces, CR, or writing over the cells between (again as they are,
//   or as a blank where a cell changes later in the frame).
// - A frame is wrapped in synchronized output (CSI ?2026h ... ?2026l), which
//   terminals without it ignore. It assumes autowrap is off and output
//   post-processing off (a line feed only moves down).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/terminal/cell_encodings.h"
#include "backends/terminal/picture_cells.h"
#include "backends/terminal/terminal_picture.h"

enum class ColourDepth { none, ansi16, ansi256, trueColour };

// The 256-colour index nearest each VGA colour: the 6x6x6 cube (16-231) or
// the grey ramp (232-255), never the 16 the terminal's theme may change.
inline constexpr std::array<int, Colour::count> indexed256OfVga = {
    16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231,
};

// A changed cell by its row and column (a terminal has at most 65535 of
// either), and the group the encoder writes it with.
struct CellSpot {
    std::uint16_t row;
    std::uint16_t column;
    std::uint8_t group;
};

// Room the encoder reuses from one frame to the next, so that a frame
// allocates nothing; nothing in it outlasts a frame.
struct EncoderScratch {
    std::vector<TerminalCell> next;  // encodeFrame's cells, blank outside nextLit
    CellRect nextLit;
    TerminalSize nextLitSize;        // the size they were composed for
    std::vector<CellSpot> changed;
    std::vector<CellSpot> ordered;
    std::vector<std::uint8_t> pending;  // a byte per cell, all 0 between frames
    std::vector<std::uint16_t> runs;
    std::vector<char> bytes;
};

// What the terminal shows, as far as the encoder knows. A default one (size
// 0x0) makes the next frame a full repaint, as does a change of size.
struct ShownCells {
    TerminalSize size;
    std::vector<TerminalCell> cells;  // row by row
    int cursorRow = -1;               // -1: unknown, the next move is absolute
    int cursorColumn = -1;
    int colour = -1;                  // foreground in effect; -1: the default
    CellRect lit;                     // outside it every cell shown is blank
    EncoderScratch scratch;
};

inline constexpr std::string_view beginSynchronized = "\x1b[?2026h";
inline constexpr std::string_view endSynchronized = "\x1b[?2026l";

// The bytes that turn what `shown` holds into `next` (cells of a terminal of
// `size`), and `shown` updated to match. Empty when nothing changed. The
// second form is told that every cell of `next` outside `nextLit` is blank.
std::string encodeChanges(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth,
                          ShownCells& shown);
std::string encodeChanges(const std::vector<TerminalCell>& next, CellRect nextLit, TerminalSize size,
                          ColourDepth depth, ShownCells& shown);

// One frame: composeCells, then encodeChanges.
std::string encodeFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownCells& shown);
inline std::string encodeFrame(const GraphicsScreen& screen, TerminalSize size, ColourDepth depth,
                               ShownCells& shown) {
    return encodeFrame(screen, CellView{size, {}, &brailleCells, {}, {}}, depth, shown);
}
