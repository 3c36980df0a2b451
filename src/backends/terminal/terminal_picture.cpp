/*
 * Sizes a blank cell grid for the whole terminal, clamping negative sizes to zero, then fills it
 * with the enlarge request, graphics or text.
 */
#include "backends/terminal/terminal_picture.h"

#include <algorithm>

std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, const CellView& view) {
    const TerminalSize size = view.size;
    std::vector<TerminalCell> cells(static_cast<std::size_t>(std::max(0, size.columns)) *
                                    static_cast<std::size_t>(std::max(0, size.rows)));
    if (size.columns < minimumColumns || size.rows < minimumRows)
        composeTooSmall(size, cells);
    else if (screen.graphicsDrawn)
        composeGraphicsCells(screen, view, cells);
    else
        composeTextCells(screen, size, cells);
    return cells;
}
