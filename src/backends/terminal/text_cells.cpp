// Text screens (the intro and help) as cells: the 80x30 text grid when the
// terminal has room, else a compact layout that keeps every key reachable;
// and the request to enlarge a terminal too small for anything.
//
// The compact layout, step by step while it does not fit:
// - blank rows and the common blank margin are left out;
// - too narrow for the widest row: indents shrink to an eighth, keeping
//   their order, and what is still too wide is cut at the right (each entry
//   starts with its key);
// - too many rows: the two neighbouring rows that are shortest together
//   share a row, as long as they fit the width;
// - still too many: rows are dropped from the middle, where a marker line
//   stands for them, so that the title and prompt at the top and the keys to
//   pause, show the help and end the program at the bottom always show.
// Black (hidden) characters count as content, so that a blinking prompt
// keeps the layout still.
#include <algorithm>
#include <string_view>

#include "backends/terminal/terminal_picture.h"

namespace {
// Two rows joined on one line are kept apart by this many blanks.
constexpr int joinedRowGap = 3;
// A squeezed indent keeps one blank for each of these.
constexpr int squeezedIndentDivisor = 8;
constexpr std::string_view droppedRowsMarker = "... enlarge the terminal for more ...";
constexpr ColourIndex markerColour = Colour::lightGrey;

constexpr std::string_view tooSmallMessage[] = {"terminal", "too small:", "please", "enlarge"};

using Cells = std::vector<TerminalCell>;

TerminalCell& cellAt(Cells& cells, TerminalSize size, int row, int column) {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(size.columns) +
                 static_cast<std::size_t>(column)];
}

void placeText(Cells& cells, TerminalSize size, int row, int column, const Cells& text) {
    if (row < 0 || row >= size.rows) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int x = column + static_cast<int>(i);
        if (x >= 0 && x < size.columns) cellAt(cells, size, row, x) = text[i];
    }
}

Cells textOf(std::string_view text, ColourIndex colour) {
    Cells cells;
    for (const char c : text) cells.push_back({static_cast<char32_t>(c), c == ' ' ? Colour::black : colour});
    return cells;
}

// A text cell as the terminal shows it: black text is invisible on black,
// and only printable ASCII is trusted to be one cell wide.
TerminalCell visibleText(const TextCell& text) {
    const bool printable = text.character > ' ' && text.character < '\x7f';
    if (!printable || text.colour == Colour::black) return {};
    return {static_cast<char32_t>(text.character), text.colour};
}

const TextCell& textAt(const GraphicsScreen& screen, int row, int column) {
    return screen.textCells[static_cast<std::size_t>(row * textColumns + column)];
}

void composeTextGrid(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    const int top = (size.rows - textRows) / 2;
    const int left = (size.columns - textColumns) / 2;
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column)
            cellAt(cells, size, top + row, left + column) = visibleText(textAt(screen, row, column));
}

// A row of the compact layout.
struct TextLine {
    Cells cells;
    int leadingBlanks = 0;
};

int lineLength(const TextLine& line) {
    return static_cast<int>(line.cells.size());
}

int widestLine(const std::vector<TextLine>& lines) {
    int width = 0;
    for (const TextLine& line : lines) width = std::max(width, lineLength(line));
    return width;
}

// The rows that hold anything, without the margin they all share.
std::vector<TextLine> usedLines(const GraphicsScreen& screen) {
    std::vector<int> usedRows;
    int left = textColumns, right = 0;
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            if (textAt(screen, row, column).character == ' ') continue;
            if (usedRows.empty() || usedRows.back() != row) usedRows.push_back(row);
            left = std::min(left, column);
            right = std::max(right, column + 1);
        }
    }
    std::vector<TextLine> lines;
    for (const int row : usedRows) {
        TextLine line;
        int end = right;
        while (end > left && textAt(screen, row, end - 1).character == ' ') --end;
        while (left + line.leadingBlanks < end && textAt(screen, row, left + line.leadingBlanks).character == ' ')
            ++line.leadingBlanks;
        for (int column = left; column < end; ++column) line.cells.push_back(visibleText(textAt(screen, row, column)));
        lines.push_back(std::move(line));
    }
    return lines;
}

void squeezeIndents(std::vector<TextLine>& lines) {
    for (TextLine& line : lines) {
        const int kept = line.leadingBlanks / squeezedIndentDivisor;
        line.cells.erase(line.cells.begin(), line.cells.begin() + (line.leadingBlanks - kept));
        line.leadingBlanks = kept;
    }
}

// Joins the neighbours that are shortest together, as long as the result
// fits the width; the second loses its indent.
void joinShortNeighbours(std::vector<TextLine>& lines, TerminalSize size) {
    while (static_cast<int>(lines.size()) > size.rows) {
        std::size_t best = lines.size();
        int bestLength = size.columns + 1;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const int length =
                lineLength(lines[i]) + joinedRowGap + lineLength(lines[i + 1]) - lines[i + 1].leadingBlanks;
            if (length < bestLength) {
                bestLength = length;
                best = i;
            }
        }
        if (best == lines.size()) return;
        Cells& joined = lines[best].cells;
        const Cells& second = lines[best + 1].cells;
        joined.resize(joined.size() + joinedRowGap);
        joined.insert(joined.end(), second.begin() + lines[best + 1].leadingBlanks, second.end());
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

// Keeps the first and last rows, one more of the last when they are odd,
// and puts the marker between them.
void dropMiddleRows(std::vector<TextLine>& lines, TerminalSize size) {
    if (static_cast<int>(lines.size()) <= size.rows) return;
    const int kept = size.rows - 1;
    const int bottom = (kept + 1) / 2;
    const int top = kept - bottom;
    std::vector<TextLine> shown(lines.begin(), lines.begin() + top);
    shown.push_back(TextLine{textOf(droppedRowsMarker, markerColour), 0});
    shown.insert(shown.end(), lines.end() - bottom, lines.end());
    lines = std::move(shown);
}

void composeCompactText(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    std::vector<TextLine> lines = usedLines(screen);
    if (widestLine(lines) > size.columns) squeezeIndents(lines);
    joinShortNeighbours(lines, size);
    dropMiddleRows(lines, size);
    const int top = std::max(0, (size.rows - static_cast<int>(lines.size())) / 2);
    const int column = std::max(0, (size.columns - widestLine(lines)) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        placeText(cells, size, top + static_cast<int>(i), column, lines[i].cells);
}
}  // namespace

void composeTextCells(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    if (size.columns >= textColumns && size.rows >= textRows)
        composeTextGrid(screen, size, cells);
    else
        composeCompactText(screen, size, cells);
}

void composeTooSmall(TerminalSize size, Cells& cells) {
    const int count = static_cast<int>(std::size(tooSmallMessage));
    const int top = std::max(0, (size.rows - count) / 2);
    for (int i = 0; i < count; ++i) {
        const Cells line = textOf(tooSmallMessage[i], Colour::white);
        placeText(cells, size, top + i, std::max(0, (size.columns - static_cast<int>(line.size())) / 2), line);
    }
}
