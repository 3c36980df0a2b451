#include "backends/terminal/cell_encoder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
// VGA palette order to the ANSI colour numbers (black red green yellow blue
// magenta cyan white); the bright half is the same with 90-97.
constexpr std::array<int, 8> ansiOfVga = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ansiForeground = 30;
constexpr int ansiBrightForeground = 90;
constexpr int brightColours = 8;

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
    switch (depth) {
    case ColourDepth::none:
        return;  // never called: nothing has a colour
    case ColourDepth::ansi16: {
        const int base = colour < brightColours ? ansiForeground : ansiBrightForeground;
        appendNumber(out, base + ansiOfVga[colour % brightColours]);
        break;
    }
    case ColourDepth::ansi256:
        out += "38;5;";
        appendNumber(out, indexed256OfVga[colour]);
        break;
    case ColourDepth::trueColour: {
        const Rgb rgb = vgaPalette[colour];
        out += "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
        break;
    }
    }
    out += 'm';
}

// Default colours, then a black background where colours are used.
constexpr std::string_view clearColours(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::none: return "\x1b[0m";
    case ColourDepth::ansi16: return "\x1b[0;40m";
    case ColourDepth::ansi256: return "\x1b[0;48;5;16m";
    case ColourDepth::trueColour: return "\x1b[0;48;2;0;0;0m";
    }
    return "\x1b[0m";
}

// Clears to black and forgets everything the terminal showed.
void startRepaint(std::string& out, TerminalSize size, ColourDepth depth, ShownCells& shown) {
    out += clearColours(depth);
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

std::string encodeChanges(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth,
                          ShownCells& shown) {
    std::string out(beginSynchronized);
    if (shown.size != size) startRepaint(out, size, depth, shown);
    // The changed cells, taken colour by colour so that each colour is set
    // once: blanks (which need none) first, then those in the colour in
    // effect, then the others in palette order; each group left to right,
    // top to bottom. Changing colour costs five bytes a time, more than the
    // cursor moves this adds.
    constexpr std::size_t groupCount = 2 + Colour::count;
    // Without colours every cell is in the colour in effect.
    const bool coloured = depth != ColourDepth::none;
    const auto groupOf = [&shown, coloured](const TerminalCell& cell) -> std::size_t {
        if (cell.glyph == U' ') return 0;
        return !coloured || cell.colour == shown.colour ? 1 : 2 + cell.colour;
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
        if (coloured && cell.glyph != U' ' && cell.colour != shown.colour) {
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

std::string encodeFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownCells& shown) {
    return encodeChanges(composeCells(screen, view), view.size, depth, shown);
}
