// The 640x480 picture as terminal character cells.
//
// Limits:
// - Graphics are drawn with the cells of one encoding, a row of the table
//   cellEncodings: braille (2x4 dots a cell), blocks (the upper and lower
//   half blocks and the full block, 1x2 dots, which the Linux console's font
//   and CP437 have) or ASCII (' . : for the upper, lower and both halves, 1x2
//   dots, which every font has). Each dot stands for a block of pixels and is
//   lit when any pixel of the block is, so one-pixel lines never fall between
//   dots; where lines of several colours share a cell, the colour with the
//   most pixels wins.
// - The picture is the largest 4:3 area of cells that fits, centred: 4:3 in
//   pixels for the cell proportions the terminal reports (CellShape), 1:2
//   when it reports none.
// - A text-only screen (the intro and help) is shown as real characters in
//   their colours: on the 80x30 grid, centred, when the terminal has room;
//   otherwise compacted (see text_cells.cpp), always keeping the keys that
//   pause, show the help and end the program.
// - Below minimumColumns x minimumRows only a request to enlarge is shown.
#pragma once

#include <vector>

#include "backends/terminal/cell_encodings.h"
#include "screen/palette.h"
#include "screen/screen.h"

inline constexpr int minimumColumns = 16;
inline constexpr int minimumRows = 6;

struct TerminalSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// A cell's proportions in pixels: width by height.
struct CellShape {
    int width = 1;
    int height = 2;
    friend bool operator==(const CellShape&, const CellShape&) = default;
};

// A size in pixels; 0x0 when the terminal did not say.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool known() const { return width > 0 && height > 0; }
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Everything that decides which cells show a picture, and where its pixels
// go in a terminal that shows pixels.
struct CellView {
    TerminalSize size;
    CellShape shape;
    const CellEncoding* encoding = &brailleCells;
    PixelSize cellPixels;    // one cell
    PixelSize largestImage;  // the largest image the terminal takes, 0x0 when it did not say
};

// Where the picture's cells go: `across` x `down` cells from (left, top).
struct PicturePlace {
    int across = 0;
    int down = 0;
    int top = 0;
    int left = 0;
};

PicturePlace placePicture(TerminalSize size, CellShape shape);

// The cells of the whole terminal for this picture; the second form
// reuses `cells`' memory.
std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, const CellView& view);
void composeCells(const GraphicsScreen& screen, const CellView& view, std::vector<TerminalCell>& cells);
inline std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, TerminalSize size) {
    return composeCells(screen, CellView{size, {}, &brailleCells, {}, {}});
}

// The pieces composeCells puts together, each into cells of `size`
// (row by row) that start blank.
void composeGraphicsCells(const GraphicsScreen& screen, const CellView& view, std::vector<TerminalCell>& cells);
void composeTextCells(const GraphicsScreen& screen, TerminalSize size, std::vector<TerminalCell>& cells);
void composeTooSmall(TerminalSize size, std::vector<TerminalCell>& cells);
