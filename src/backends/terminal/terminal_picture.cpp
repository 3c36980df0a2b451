#include "backends/terminal/terminal_picture.h"

#include <algorithm>

std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, const CellView& view) {
    std::vector<TerminalCell> cells;
    composeCells(screen, view, cells);
    return cells;
}

void composeCells(const GraphicsScreen& screen, const CellView& view, std::vector<TerminalCell>& cells) {
    const TerminalSize size = view.size;
    cells.assign(static_cast<std::size_t>(std::max(0, size.columns)) * static_cast<std::size_t>(std::max(0, size.rows)),
                 TerminalCell{});
    if (size.columns < minimumColumns || size.rows < minimumRows)
        composeTooSmall(size, cells);
    else if (screen.graphicsDrawn)
        composeGraphicsCells(screen, view, cells);
    else
        composeTextCells(screen, size, cells);
}
