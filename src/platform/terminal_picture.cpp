/*
 * Turns the screen into a grid of terminal cells, then into the escape sequences that change what
 * the terminal last showed into that grid. composeCells picks one layout per frame: a message when
 * the terminal is below its minimum size, Braille dots once graphics were drawn, the text screen
 * centred when it fits, otherwise a compacted text layout. encodeChanges compares the grid with
 * ShownCells, which records the terminal's cells, cursor and current colour, writes only the cells
 * that differ, and updates ShownCells as it goes. encodeFrame chains the two, so one terminal
 * needs the same ShownCells at every frame.
 */
#include "platform/terminal_picture.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {
// Braille: U+2800 plus one bit per dot; the dots of a cell, column by column.
constexpr char32_t brailleBase = 0x2800;
constexpr int dotsAcross = 2;
constexpr int dotsDown = 4;
// Bit of the dot in column dx, row dy: the left column is 0x01, 0x02, 0x04, then 0x40 at the
// bottom; the right column is 0x08, 0x10, 0x20, then 0x80. All eight lit gives 0xFF, glyph U+28FF.
constexpr std::array<std::array<unsigned, dotsDown>, dotsAcross> brailleBits = {{
    {0x01, 0x02, 0x04, 0x40},
    {0x08, 0x10, 0x20, 0x80},
}};
// The screen is 4:3; a cell is about twice as tall as wide.
constexpr int aspectWidth = 4;
constexpr int aspectHeight = 3;
constexpr int cellHeightPerWidth = 2;
// Two rows joined on one line are kept apart by this many blanks.
constexpr int joinedRowGap = 3;

constexpr std::string_view tooSmallMessage[] = {"terminal", "too small:", "please", "enlarge"};

// VGA palette order to the ANSI colour numbers (black red green yellow blue
// magenta cyan white); the bright half is the same with 90-97.
constexpr std::array<int, 8> ansiOfVga = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ansiForeground = 30;
constexpr int ansiBrightForeground = 90;
constexpr int brightColours = 8;

using Cells = std::vector<TerminalCell>;

// Row-major index; row and column must lie inside size, and only placeText checks that for itself.
TerminalCell& cellAt(Cells& cells, TerminalSize size, int row, int column) {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(size.columns) +
                 static_cast<std::size_t>(column)];
}

// Cells that fall outside the grid are dropped, so a line wider than the terminal is cut, not
// wrapped.
void placeText(Cells& cells, TerminalSize size, int row, int column, const Cells& text) {
    if (row < 0 || row >= size.rows) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int x = column + static_cast<int>(i);
        if (x >= 0 && x < size.columns) cellAt(cells, size, row, x) = text[i];
    }
}

// A text cell as the terminal shows it: black text is invisible on black,
// and only printable ASCII is trusted to be one cell wide.
TerminalCell visibleText(const TextCell& text) {
    // A space is not counted as printable here, so it becomes the empty cell.
    const bool printable = text.character > ' ' && text.character < '\x7f';
    if (!printable || text.colour == Colour::black) return {};
    return {static_cast<char32_t>(text.character), text.colour};
}

void composeTextGrid(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    // composeCells calls this only when the terminal holds the whole text grid, so top and left
    // are never negative.
    const int top = (size.rows - textRows) / 2;
    const int left = (size.columns - textColumns) / 2;
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column)
            cellAt(cells, size, top + row, left + column) =
                visibleText(screen.textCells[static_cast<std::size_t>(row * textColumns + column)]);
}

// A row of the compact layout. Black (hidden) characters count as content
// here, so that a blinking prompt keeps the layout still.
struct TextLine {
    Cells cells;
    int leadingBlanks = 0;
};

int lineLength(const TextLine& line) {
    return static_cast<int>(line.cells.size());
}

void composeCompactText(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    auto textAt = [&](int row, int column) {
        return screen.textCells[static_cast<std::size_t>(row * textColumns + column)];
    };
    // The rows and columns that hold anything.
    std::vector<int> usedRows;
    // left starts past the last column and right at 0, so after the scan [left, right) is the
    // narrowest column range holding every non-space character; with no such character there are
    // no lines at all.
    int left = textColumns, right = 0;
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            if (textAt(row, column).character == ' ') continue;
            // Each row is recorded once, when the scan meets its first non-space character.
            if (usedRows.empty() || usedRows.back() != row) usedRows.push_back(row);
            left = std::min(left, column);
            right = std::max(right, column + 1);
        }
    }
    std::vector<TextLine> lines;
    for (const int row : usedRows) {
        TextLine line;
        // Every line starts at the shared left edge and ends at its own last non-space character,
        // so lines keep their indents relative to one another.
        int end = right;
        while (end > left && textAt(row, end - 1).character == ' ') --end;
        while (left + line.leadingBlanks < end && textAt(row, left + line.leadingBlanks).character == ' ')
            ++line.leadingBlanks;
        for (int column = left; column < end; ++column) line.cells.push_back(visibleText(textAt(row, column)));
        lines.push_back(std::move(line));
    }
    // Too many rows: join the neighbours that are shortest together, as long
    // as the result fits the width; the second loses its indent.
    while (static_cast<int>(lines.size()) > size.rows) {
        // best starts past the end and bestLength one over the width, so only a pair whose joined
        // length fits the width can be chosen; when none fits, the loop stops and placeText drops
        // the rows below the terminal.
        std::size_t best = lines.size();
        int bestLength = size.columns + 1;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            // Example: lines of 10 and 12 cells, the second indented by 4, join into 10 + 3 + 12 -
            // 4 = 21 cells.
            const int length =
                lineLength(lines[i]) + joinedRowGap + lineLength(lines[i + 1]) - lines[i + 1].leadingBlanks;
            if (length < bestLength) {
                bestLength = length;
                best = i;
            }
        }
        if (best == lines.size()) break;
        Cells& joined = lines[best].cells;
        const Cells& second = lines[best + 1].cells;
        // The gap cells are default cells, which encodeChanges treats like any other cell.
        joined.resize(joined.size() + joinedRowGap);
        joined.insert(joined.end(), second.begin() + lines[best + 1].leadingBlanks, second.end());
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    int width = 0;
    for (const TextLine& line : lines) width = std::max(width, lineLength(line));
    const int top = std::max(0, (size.rows - static_cast<int>(lines.size())) / 2);
    const int column = std::max(0, (size.columns - width) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        placeText(cells, size, top + static_cast<int>(i), column, lines[i].cells);
}

void composeBraille(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    // The largest 4:3 picture: cells across : cells down = 4 * 2 : 3.
    int across = size.columns;
    // Example: 80 columns give (80 * 3 + 4) / 8 = 30 rows, the + 4 rounding to the nearest. With
    // only 24 rows, down becomes 24 and across (24 * 8 + 1) / 3 = 64.
    int down = (across * aspectHeight + aspectWidth) / (aspectWidth * cellHeightPerWidth);
    if (down > size.rows) {
        down = size.rows;
        across = std::min(size.columns, (down * aspectWidth * cellHeightPerWidth + 1) / aspectHeight);
    }
    const int top = (size.rows - down) / 2;
    const int left = (size.columns - across) / 2;
    const int dotColumns = across * dotsAcross;
    const int dotRows = down * dotsDown;
    // The pixel block behind each dot; never empty, even when enlarging.
    std::vector<int> columnStart(static_cast<std::size_t>(dotColumns) + 1);
    std::vector<int> rowStart(static_cast<std::size_t>(dotRows) + 1);
    // Dot i covers the pixels from start i up to start i + 1; when dots outnumber pixels two
    // starts can be equal, and blockEnd widens that block to one pixel, kept inside the screen.
    for (int i = 0; i <= dotColumns; ++i) columnStart[static_cast<std::size_t>(i)] = i * screenWidth / dotColumns;
    for (int i = 0; i <= dotRows; ++i) rowStart[static_cast<std::size_t>(i)] = i * screenHeight / dotRows;
    auto blockEnd = [](const std::vector<int>& starts, int i, int limit) {
        const int start = starts[static_cast<std::size_t>(i)];
        return std::min(limit, std::max(start + 1, starts[static_cast<std::size_t>(i) + 1]));
    };

    for (int cellRow = 0; cellRow < down; ++cellRow) {
        for (int cellColumn = 0; cellColumn < across; ++cellColumn) {
            // Non-black pixels of the whole cell, counted per colour, to choose the cell's one
            // colour.
            std::array<int, Colour::count> pixelsOf{};
            unsigned bits = 0;
            for (int dx = 0; dx < dotsAcross; ++dx) {
                const int dotColumn = cellColumn * dotsAcross + dx;
                const int x0 = columnStart[static_cast<std::size_t>(dotColumn)];
                const int x1 = blockEnd(columnStart, dotColumn, screenWidth);
                for (int dy = 0; dy < dotsDown; ++dy) {
                    const int dotRow = cellRow * dotsDown + dy;
                    const int y0 = rowStart[static_cast<std::size_t>(dotRow)];
                    const int y1 = blockEnd(rowStart, dotRow, screenHeight);
                    bool lit = false;
                    for (int y = y0; y < y1; ++y) {
                        const ColourIndex* pixel = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                        for (int x = x0; x < x1; ++x) {
                            if (pixel[x] == Colour::black) continue;
                            lit = true;
                            ++pixelsOf[pixel[x]];
                        }
                    }
                    // A dot is lit when any non-black pixel falls in its block.
                    if (lit) bits |= brailleBits[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)];
                }
            }
            // A cell with no lit dot is left as the empty cell.
            if (bits == 0) continue;
            // The cell takes the colour with the most lit pixels; on a tie max_element keeps the
            // lowest index.
            const auto most = std::max_element(pixelsOf.begin(), pixelsOf.end()) - pixelsOf.begin();
            cellAt(cells, size, top + cellRow, left + cellColumn) =
                TerminalCell{brailleBase + bits, static_cast<ColourIndex>(most)};
        }
    }
}

void composeTooSmall(TerminalSize size, Cells& cells) {
    const int count = static_cast<int>(std::size(tooSmallMessage));
    // The lines are centred as a block on the rows and each on its own row across.
    const int top = std::max(0, (size.rows - count) / 2);
    for (int i = 0; i < count; ++i) {
        Cells line;
        for (const char c : tooSmallMessage[i]) line.push_back({static_cast<char32_t>(c), Colour::white});
        placeText(cells, size, top + i, std::max(0, (size.columns - static_cast<int>(line.size())) / 2), line);
    }
}

void appendNumber(std::string& out, int value) {
    out += std::to_string(value);
}

// Handles code points below U+10000 only; every glyph composed here is ASCII or Braille, both
// below that.
void appendUtf8(std::string& out, char32_t glyph) {
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        out += static_cast<char>(0xc0 | (glyph >> 6));
        out += static_cast<char>(0x80 | (glyph & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (glyph >> 12));
        out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (glyph & 0x3f));
    }
}

// Must agree with appendUtf8: moveCursor uses it to price rewriting cells.
std::size_t utf8Length(char32_t glyph) {
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

void appendForeground(std::string& out, ColourIndex colour, ColourDepth depth) {
    out += "\x1b[";
    if (depth == ColourDepth::trueColour) {
        const Rgb rgb = vgaPalette[colour];
        out += "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
    } else {
        // Palette indices 0 to 7 give 30 to 37, and 8 to 15 give 90 to 97; index 9 gives 90 +
        // ansiOfVga[1] = 94.
        const int base = colour < brightColours ? ansiForeground : ansiBrightForeground;
        appendNumber(out, base + ansiOfVga[colour % brightColours]);
    }
    out += 'm';
}

// Clears to black and forgets everything the terminal showed.
void startRepaint(std::string& out, TerminalSize size, ColourDepth depth, ShownCells& shown) {
    out += depth == ColourDepth::trueColour ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;40m";
    out += "\x1b[2J";
    shown.size = size;
    // Every cell is forgotten as a default cell and cursor and colour are set to -1, so the next
    // write moves the cursor absolutely and sets its colour.
    shown.cells.assign(static_cast<std::size_t>(size.columns) * static_cast<std::size_t>(size.rows), TerminalCell{});
    shown.cursorRow = -1;
    shown.cursorColumn = -1;
    shown.colour = -1;
}

// A cell that can be written again as it is, without a colour change.
bool rewritable(const TerminalCell& cell, const ShownCells& shown) {
    // A space shows no foreground, so it can be written again in any colour; any other glyph only
    // while the current colour is its own.
    return cell.glyph == U' ' || cell.colour == shown.colour;
}

void moveCursor(std::string& out, const ShownCells& shown, int row, int column) {
    const bool known = shown.cursorRow >= 0;
    if (known && shown.cursorRow == row && shown.cursorColumn == column) return;
    if (known && shown.cursorRow == row && column > shown.cursorColumn) {
        // Forward on the same row: rewrite a short run of unchanged cells
        // when that is shorter than the escape sequence.
        const int gap = column - shown.cursorColumn;
        // ESC [ C is 3 bytes, and the gap's digits are added when it is over 1: a gap of 12 costs
        // 5 bytes.
        const std::size_t moveLength = gap == 1 ? 3 : 3 + std::to_string(gap).size();
        std::size_t rewriteLength = 0;
        const auto rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(shown.size.columns);
        // Counting stops once rewriting costs more than the move; a cell that cannot be rewritten
        // adds more than the move by itself, which forces the escape sequence.
        for (int x = shown.cursorColumn; x < column && rewriteLength <= moveLength; ++x) {
            const TerminalCell& cell = shown.cells[rowStart + static_cast<std::size_t>(x)];
            rewriteLength += rewritable(cell, shown) ? utf8Length(cell.glyph) : moveLength + 1;
        }
        if (rewriteLength <= moveLength) {
            // These are the cells the terminal already shows, so writing them again changes
            // nothing on screen but moves the cursor.
            for (int x = shown.cursorColumn; x < column; ++x)
                appendUtf8(out, shown.cells[rowStart + static_cast<std::size_t>(x)].glyph);
        } else {
            out += "\x1b[";
            if (gap > 1) appendNumber(out, gap);
            out += 'C';
        }
        return;
    }
    // To the start of the next row, carriage return and line feed are shorter than a position
    // sequence.
    if (known && row == shown.cursorRow + 1 && column == 0) {
        out += "\r\n";
        return;
    }
    out += "\x1b[";
    // Positions are one-based and ESC [ H alone means the top-left corner, so row 0, column 5
    // becomes ESC [ 1;6 H.
    if (row > 0 || column > 0) appendNumber(out, row + 1);
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}
}  // namespace

std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, TerminalSize size) {
    // A negative dimension counts as 0, giving an empty grid.
    Cells cells(static_cast<std::size_t>(std::max(0, size.columns)) * static_cast<std::size_t>(std::max(0, size.rows)));
    if (size.columns < minimumColumns || size.rows < minimumRows) {
        composeTooSmall(size, cells);
    } else if (screen.graphicsDrawn) {
        composeBraille(screen, size, cells);
    } else if (size.columns >= textColumns && size.rows >= textRows) {
        composeTextGrid(screen, size, cells);
    } else {
        composeCompactText(screen, size, cells);
    }
    return cells;
}

std::string encodeChanges(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth,
                          ShownCells& shown) {
    std::string out;
    // A size change repaints from a cleared screen with everything forgotten, so every cell that
    // differs from the default is written again.
    if (shown.size != size) startRepaint(out, size, depth, shown);
    for (int row = 0; row < size.rows; ++row) {
        for (int column = 0; column < size.columns; ++column) {
            const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(size.columns) +
                               static_cast<std::size_t>(column);
            const TerminalCell& cell = next[index];
            if (cell == shown.cells[index]) continue;
            moveCursor(out, shown, row, column);
            // A space sets no colour: it shows only the black background, and the current colour
            // stays for the next glyph.
            if (cell.glyph != U' ' && cell.colour != shown.colour) {
                appendForeground(out, cell.colour, depth);
                shown.colour = cell.colour;
            }
            appendUtf8(out, cell.glyph);
            shown.cells[index] = cell;
            shown.cursorRow = row;
            // With autowrap off the cursor stays on the last column; treat
            // it as unknown there rather than rely on that.
            shown.cursorColumn = column + 1 < size.columns ? column + 1 : -1;
            if (shown.cursorColumn < 0) shown.cursorRow = -1;
        }
    }
    if (out.empty()) return out;
    // The frame is wrapped in synchronized-output mode 2026, set and reset, so a terminal that
    // supports it shows the frame at once; when nothing changed, nothing is sent.
    return "\x1b[?2026h" + out + "\x1b[?2026l";
}

std::string encodeFrame(const GraphicsScreen& screen, TerminalSize size, ColourDepth depth, ShownCells& shown) {
    // The same ShownCells must come back each frame: it is what tells encodeChanges what the
    // terminal already shows.
    return encodeChanges(composeCells(screen, size), size, depth, shown);
}
