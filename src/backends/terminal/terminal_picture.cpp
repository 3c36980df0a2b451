#include "backends/terminal/terminal_picture.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <charconv>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
// Braille: U+2800 plus one bit per dot; the dots of a cell, column by column.
constexpr char32_t brailleBase = 0x2800;
constexpr int dotsAcross = 2;
constexpr int dotsDown = 4;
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

// A text cell as the terminal shows it: black text is invisible on black,
// and only printable ASCII is trusted to be one cell wide.
TerminalCell visibleText(const TextCell& text) {
    const bool printable = text.character > ' ' && text.character < '\x7f';
    if (!printable || text.colour == Colour::black) return {};
    return {static_cast<char32_t>(text.character), text.colour};
}

void composeTextGrid(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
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
    int left = textColumns, right = 0;
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            if (textAt(row, column).character == ' ') continue;
            if (usedRows.empty() || usedRows.back() != row) usedRows.push_back(row);
            left = std::min(left, column);
            right = std::max(right, column + 1);
        }
    }
    std::vector<TextLine> lines;
    for (const int row : usedRows) {
        TextLine line;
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
        if (best == lines.size()) break;
        Cells& joined = lines[best].cells;
        const Cells& second = lines[best + 1].cells;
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

// Where the picture's cells go and the pixel block behind each dot: dot i
// covers [starts[i], blockEnd(i)), never empty, even when enlarging.
struct BrailleLayout {
    int across = 0;
    int down = 0;
    int top = 0;
    int left = 0;
    std::vector<int> columnStart;
    std::vector<int> rowStart;
};

BrailleLayout layOutBraille(TerminalSize size) {
    BrailleLayout layout;
    // The largest 4:3 picture: cells across : cells down = 4 * 2 : 3.
    layout.across = size.columns;
    layout.down = (layout.across * aspectHeight + aspectWidth) / (aspectWidth * cellHeightPerWidth);
    if (layout.down > size.rows) {
        layout.down = size.rows;
        layout.across = std::min(size.columns, (layout.down * aspectWidth * cellHeightPerWidth + 1) / aspectHeight);
    }
    layout.top = (size.rows - layout.down) / 2;
    layout.left = (size.columns - layout.across) / 2;
    const int dotColumns = layout.across * dotsAcross;
    const int dotRows = layout.down * dotsDown;
    layout.columnStart.resize(static_cast<std::size_t>(dotColumns) + 1);
    layout.rowStart.resize(static_cast<std::size_t>(dotRows) + 1);
    for (int i = 0; i <= dotColumns; ++i) layout.columnStart[static_cast<std::size_t>(i)] = i * screenWidth / dotColumns;
    for (int i = 0; i <= dotRows; ++i) layout.rowStart[static_cast<std::size_t>(i)] = i * screenHeight / dotRows;
    return layout;
}

int blockEnd(const std::vector<int>& starts, int i, int limit) {
    const int start = starts[static_cast<std::size_t>(i)];
    return std::min(limit, std::max(start + 1, starts[static_cast<std::size_t>(i) + 1]));
}

// A cell's colour: the one most of its lit pixels have, the lowest on a tie.
ColourIndex mostPixels(const std::array<int, Colour::count>& pixelsOf) {
    return static_cast<ColourIndex>(std::max_element(pixelsOf.begin(), pixelsOf.end()) - pixelsOf.begin());
}

// Any size, block by block: blocks may share pixels when enlarging.
void composeBrailleByBlocks(const GraphicsScreen& screen, const BrailleLayout& layout, TerminalSize size,
                            Cells& cells) {
    for (int cellRow = 0; cellRow < layout.down; ++cellRow) {
        for (int cellColumn = 0; cellColumn < layout.across; ++cellColumn) {
            std::array<int, Colour::count> pixelsOf{};
            unsigned bits = 0;
            for (int dx = 0; dx < dotsAcross; ++dx) {
                const int dotColumn = cellColumn * dotsAcross + dx;
                const int x0 = layout.columnStart[static_cast<std::size_t>(dotColumn)];
                const int x1 = blockEnd(layout.columnStart, dotColumn, screenWidth);
                for (int dy = 0; dy < dotsDown; ++dy) {
                    const int dotRow = cellRow * dotsDown + dy;
                    const int y0 = layout.rowStart[static_cast<std::size_t>(dotRow)];
                    const int y1 = blockEnd(layout.rowStart, dotRow, screenHeight);
                    bool lit = false;
                    for (int y = y0; y < y1; ++y) {
                        const ColourIndex* pixel = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                        for (int x = x0; x < x1; ++x) {
                            if (pixel[x] == Colour::black) continue;
                            lit = true;
                            ++pixelsOf[pixel[x]];
                        }
                    }
                    if (lit) bits |= brailleBits[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)];
                }
            }
            if (bits == 0) continue;
            cellAt(cells, size, layout.top + cellRow, layout.left + cellColumn) =
                TerminalCell{brailleBase + bits, mostPixels(pixelsOf)};
        }
    }
}

// When the blocks tile the screen (no more dots than pixels either way), each
// pixel belongs to exactly one dot: one pass over the pixels, skipping black
// ones eight at a time, gives the same dots and counts as the blocks.
void composeBrailleByPixels(const GraphicsScreen& screen, const BrailleLayout& layout, TerminalSize size,
                            Cells& cells) {
    constexpr int chunk = 8;
    static_assert(screenWidth % chunk == 0);
    // The cell column and braille bit column of every pixel column.
    std::array<int, screenWidth> cellOf{};
    std::array<int, screenWidth> dotColumnOf{};
    for (int dotColumn = 0; dotColumn < layout.across * dotsAcross; ++dotColumn)
        for (int x = layout.columnStart[static_cast<std::size_t>(dotColumn)];
             x < layout.columnStart[static_cast<std::size_t>(dotColumn) + 1]; ++x) {
            cellOf[static_cast<std::size_t>(x)] = dotColumn / dotsAcross;
            dotColumnOf[static_cast<std::size_t>(x)] = dotColumn % dotsAcross;
        }
    std::vector<std::array<int, Colour::count>> pixelsOf(static_cast<std::size_t>(layout.across));
    std::vector<unsigned> bits(static_cast<std::size_t>(layout.across));
    for (int cellRow = 0; cellRow < layout.down; ++cellRow) {
        for (int dy = 0; dy < dotsDown; ++dy) {
            const int dotRow = cellRow * dotsDown + dy;
            for (int y = layout.rowStart[static_cast<std::size_t>(dotRow)];
                 y < layout.rowStart[static_cast<std::size_t>(dotRow) + 1]; ++y) {
                const ColourIndex* row = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                for (int x0 = 0; x0 < screenWidth; x0 += chunk) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, row + x0, sizeof eight);
                    if (eight == 0) continue;  // black is 0
                    // The lit pixels of the eight, one bit each (the
                    // lowest of each byte), taken in turn.
                    std::uint64_t lit = eight | (eight >> 4);
                    lit |= lit >> 2;
                    lit |= lit >> 1;
                    lit &= 0x0101010101010101u;
                    for (; lit != 0; lit &= lit - 1) {
                        const int x = x0 + std::countr_zero(lit) / chunk;
                        const auto cell = static_cast<std::size_t>(cellOf[static_cast<std::size_t>(x)]);
                        ++pixelsOf[cell][row[x]];
                        bits[cell] |= brailleBits[static_cast<std::size_t>(dotColumnOf[static_cast<std::size_t>(x)])]
                                                 [static_cast<std::size_t>(dy)];
                    }
                }
            }
        }
        for (std::size_t cell = 0; cell < bits.size(); ++cell) {
            if (bits[cell] == 0) continue;
            cellAt(cells, size, layout.top + cellRow, layout.left + static_cast<int>(cell)) =
                TerminalCell{brailleBase + bits[cell], mostPixels(pixelsOf[cell])};
            bits[cell] = 0;
            pixelsOf[cell] = {};
        }
    }
}

void composeBraille(const GraphicsScreen& screen, TerminalSize size, Cells& cells) {
    static_assert(Colour::black == 0);
    const BrailleLayout layout = layOutBraille(size);
    if (layout.across * dotsAcross <= screenWidth && layout.down * dotsDown <= screenHeight)
        composeBrailleByPixels(screen, layout, size, cells);
    else
        composeBrailleByBlocks(screen, layout, size, cells);
}

void composeTooSmall(TerminalSize size, Cells& cells) {
    const int count = static_cast<int>(std::size(tooSmallMessage));
    const int top = std::max(0, (size.rows - count) / 2);
    for (int i = 0; i < count; ++i) {
        Cells line;
        for (const char c : tooSmallMessage[i]) line.push_back({static_cast<char32_t>(c), Colour::white});
        placeText(cells, size, top + i, std::max(0, (size.columns - static_cast<int>(line.size())) / 2), line);
    }
}

void appendNumber(std::string& out, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// How many characters appendNumber writes for a non-negative value.
std::size_t numberLength(int value) {
    std::size_t length = 1;
    for (; value >= 10; value /= 10) ++length;
    return length;
}

void appendUtf8(std::string& out, char32_t glyph) {
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        const char bytes[] = {static_cast<char>(0xc0 | (glyph >> 6)), static_cast<char>(0x80 | (glyph & 0x3f))};
        out.append(bytes, sizeof bytes);
    } else {
        const char bytes[] = {static_cast<char>(0xe0 | (glyph >> 12)), static_cast<char>(0x80 | ((glyph >> 6) & 0x3f)),
                              static_cast<char>(0x80 | (glyph & 0x3f))};
        out.append(bytes, sizeof bytes);
    }
}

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
    shown.cells.assign(static_cast<std::size_t>(size.columns) * static_cast<std::size_t>(size.rows), TerminalCell{});
    shown.cursorRow = -1;
    shown.cursorColumn = -1;
    shown.colour = -1;
}

// A cell that can be written again as it is, without a colour change.
bool rewritable(const TerminalCell& cell, const ShownCells& shown) {
    return cell.glyph == U' ' || cell.colour == shown.colour;
}

// A control sequence with one optional count: CSI [n] final. A count of 1
// is left out, as the terminal takes it by default.
std::size_t countedLength(int count) {
    return count == 1 ? 3 : 3 + numberLength(count);
}

void appendCounted(std::string& out, int count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}

// CUP to (row, column), counted from 0; its numbers left out where they are 1.
std::size_t positionLength(int row, int column) {
    return 3 + (row > 0 || column > 0 ? numberLength(row + 1) : 0) + (column > 0 ? 1 + numberLength(column + 1) : 0);
}

void appendPosition(std::string& out, int row, int column) {
    out += "\x1b[";
    if (row > 0 || column > 0) appendNumber(out, row + 1);
    if (column > 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

// Along the row from `from` to `to`: nothing, CUF, CUB or CHA, the shortest.
std::size_t alongLength(int from, int to) {
    if (from == to) return 0;
    return std::min(countedLength(std::abs(to - from)), countedLength(to + 1));
}

void appendAlong(std::string& out, int from, int to) {
    if (from == to) return;
    const std::size_t relative = countedLength(std::abs(to - from));
    if (relative <= countedLength(to + 1)) appendCounted(out, std::abs(to - from), to > from ? 'C' : 'D');
    else appendCounted(out, to + 1, 'G');
}

void moveCursor(std::string& out, const ShownCells& shown, int row, int column) {
    const bool known = shown.cursorRow >= 0;
    if (known && shown.cursorRow == row && shown.cursorColumn == column) return;
    if (known && shown.cursorRow == row && column > shown.cursorColumn) {
        // Forward on the same row: rewrite a short run of unchanged cells
        // when that is shorter than the escape sequence.
        const int gap = column - shown.cursorColumn;
        const std::size_t moveLength = countedLength(gap);
        std::size_t rewriteLength = 0;
        const auto rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(shown.size.columns);
        for (int x = shown.cursorColumn; x < column && rewriteLength <= moveLength; ++x) {
            const TerminalCell& cell = shown.cells[rowStart + static_cast<std::size_t>(x)];
            rewriteLength += rewritable(cell, shown) ? utf8Length(cell.glyph) : moveLength + 1;
        }
        if (rewriteLength <= moveLength) {
            for (int x = shown.cursorColumn; x < column; ++x)
                appendUtf8(out, shown.cells[rowStart + static_cast<std::size_t>(x)].glyph);
        } else {
            appendCounted(out, gap, 'C');
        }
        return;
    }
    // Down from a known place: CUD (or CR LF to the next row) and a move
    // along the row, when that is shorter than CUP.
    const std::size_t absolute = positionLength(row, column);
    if (known && row > shown.cursorRow) {
        const int down = row - shown.cursorRow;
        const std::size_t newLine = down == 1 ? 2 + alongLength(0, column) : absolute + 1;
        const std::size_t relative = countedLength(down) + alongLength(shown.cursorColumn, column);
        if (newLine <= relative && newLine < absolute) {
            out += "\r\n";
            appendAlong(out, 0, column);
            return;
        }
        if (relative < absolute) {
            appendCounted(out, down, 'B');
            appendAlong(out, shown.cursorColumn, column);
            return;
        }
    }
    appendPosition(out, row, column);
}
}  // namespace

std::vector<TerminalCell> composeCells(const GraphicsScreen& screen, TerminalSize size) {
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
    static constexpr std::string_view beginSynchronized = "\x1b[?2026h";
    static constexpr std::string_view endSynchronized = "\x1b[?2026l";
    std::string out(beginSynchronized);
    if (shown.size != size) startRepaint(out, size, depth, shown);
    // The changed cells, taken colour by colour so that each colour is set
    // once: blanks (which need none) first, then those in the colour in
    // effect, then the others in palette order; each group left to right,
    // top to bottom. Changing colour costs five bytes a time, more than the
    // cursor moves this adds.
    constexpr std::size_t groupCount = 2 + Colour::count;
    const auto groupOf = [&shown](const TerminalCell& cell) -> std::size_t {
        if (cell.glyph == U' ') return 0;
        return cell.colour == shown.colour ? 1 : 2 + cell.colour;
    };
    // Collected without a branch per cell: most cells are unchanged, and
    // which are is too irregular to predict.
    std::vector<std::uint32_t> changed(next.size());
    std::size_t changedCount = 0;
    for (std::size_t index = 0; index < next.size(); ++index) {
        const TerminalCell& now = next[index];
        const TerminalCell& before = shown.cells[index];
        changed[changedCount] = static_cast<std::uint32_t>(index);
        changedCount += ((now.glyph ^ before.glyph) | static_cast<unsigned>(now.colour ^ before.colour)) != 0;
    }
    changed.resize(changedCount);
    std::array<std::size_t, groupCount + 1> groupStart{};
    for (const std::uint32_t index : changed) ++groupStart[groupOf(next[index]) + 1];
    for (std::size_t group = 1; group <= groupCount; ++group) groupStart[group] += groupStart[group - 1];
    std::vector<std::uint32_t> ordered(changed.size());
    for (const std::uint32_t index : changed) ordered[groupStart[groupOf(next[index])]++] = index;
    const auto columns = static_cast<std::uint32_t>(size.columns);
    for (const std::uint32_t index : ordered) {
        const int row = static_cast<int>(index / columns);
        const int column = static_cast<int>(index % columns);
        const TerminalCell& cell = next[index];
        moveCursor(out, shown, row, column);
        if (cell.glyph != U' ' && cell.colour != shown.colour) {
            appendForeground(out, cell.colour, depth);
            shown.colour = cell.colour;
        }
        appendUtf8(out, cell.glyph);
        shown.cells[index] = cell;
        shown.cursorRow = row;
        // With autowrap off the cursor stays on the last column; treat it as
        // unknown there rather than rely on that.
        shown.cursorColumn = column + 1 < size.columns ? column + 1 : -1;
        if (shown.cursorColumn < 0) shown.cursorRow = -1;
    }
    if (out.size() == beginSynchronized.size()) return {};
    out += endSynchronized;
    return out;
}

std::string encodeFrame(const GraphicsScreen& screen, TerminalSize size, ColourDepth depth, ShownCells& shown) {
    return encodeChanges(composeCells(screen, size), size, depth, shown);
}
