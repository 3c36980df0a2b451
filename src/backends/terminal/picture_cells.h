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
