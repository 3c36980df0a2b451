// Pixels to cells, as composeGraphicsCells does it, with the scan of the
// pixels chosen: the vector scan (SSE2) where the build has one, and the
// portable scan it must match cell for cell, which every build has.
#pragma once

#include <vector>

#include "backends/terminal/terminal_picture.h"

enum class PixelScan { portable, vector };

// Whether this build has the vector scan; without it PixelScan::vector
// scans as PixelScan::portable does.
bool hasVectorScan();

void composeGraphicsCells(const GraphicsScreen& screen, const CellView& view, std::vector<TerminalCell>& cells,
                          PixelScan scan);

// Cells [left, right) x [top, bottom) of the terminal.
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Whether composeCells draws this screen's graphics (rather than its text
// or a request to enlarge the terminal).
bool drawsGraphics(const GraphicsScreen& screen, TerminalSize size);

// The cells composeCells may light for this screen: for graphics, those
// over its ink (outside them every cell is blank); else all of them.
CellRect cellsOfInk(const GraphicsScreen& screen, const CellView& view);
