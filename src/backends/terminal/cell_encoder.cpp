#include "backends/terminal/cell_encoder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// VGA palette order to the ANSI colour numbers (black red green yellow blue
// magenta cyan white); the bright half is the same with 90-97.
constexpr std::array<int, 8> ansiOfVga = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ansiForeground = 30;
constexpr int ansiBrightForeground = 90;
constexpr int brightColours = 8;

// How many characters a non-negative number takes: from a table for the
// numbers of rows and columns a terminal has, which a frame asks for at
// every move.
constexpr int tabledNumbers = 1024;
constexpr std::array<std::uint8_t, tabledNumbers> numberLengths = [] {
    std::array<std::uint8_t, tabledNumbers> lengths{};
    for (int value = 0; value < tabledNumbers; ++value)
        lengths[static_cast<std::size_t>(value)] = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
    return lengths;
}();

constexpr std::size_t numberLength(int value) {
    if (value < tabledNumbers) return numberLengths[static_cast<std::size_t>(value)];
    std::size_t length = 4;
    for (long long power = 10000; value >= power; power *= 10) ++length;
    return length;
}

std::size_t utf8Length(char32_t glyph) {
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

// A control sequence with one optional count: CSI [n] final. A count of 1
// is left out, as the terminal takes it by default.
constexpr std::size_t countedLength(int count) {
    return 3 + (count != 1) * numberLength(count);
}

// CUP to (row, column), counted from 0; its numbers left out where they are 1.
constexpr std::size_t positionLength(int row, int column) {
    return 3 + (row > 0 || column > 0 ? numberLength(row + 1) : 0) + (column > 0 ? 1 + numberLength(column + 1) : 0);
}

// The longest of the sequences a frame writes for one cell: a cursor move
// (never longer than CUP), a colour (24-bit SGR), a glyph.
constexpr std::size_t longestCellBytes = positionLength(0xffff, 0xffff) + 19 + 4;
constexpr std::size_t longestFrameStart = 8 + 16 + 4;  // synchronized, clear colours, CSI 2J

// Appends to memory known to have room.
class Bytes {
public:
    explicit Bytes(char* at) : at_(at) {}
    char* at() const { return at_; }

    void put(char byte) { *at_++ = byte; }
    void put(std::string_view bytes) {
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
    void repeat(char byte, std::size_t count) {
        std::memset(at_, byte, count);
        at_ += count;
    }
    void number(int value) { at_ = std::to_chars(at_, at_ + 16, value).ptr; }
    void utf8(char32_t glyph) {
        if (glyph < 0x80) {
            put(static_cast<char>(glyph));
        } else if (glyph < 0x800) {
            put(static_cast<char>(0xc0 | (glyph >> 6)));
            put(static_cast<char>(0x80 | (glyph & 0x3f)));
        } else {
            put(static_cast<char>(0xe0 | (glyph >> 12)));
            put(static_cast<char>(0x80 | ((glyph >> 6) & 0x3f)));
            put(static_cast<char>(0x80 | (glyph & 0x3f)));
        }
    }
    void counted(int count, char final) {
        put("\x1b[");
        if (count != 1) number(count);
        put(final);
    }
    void position(int row, int column) {
        put("\x1b[");
        if (row > 0 || column > 0) number(row + 1);
        if (column > 0) {
            put(';');
            number(column + 1);
        }
        put('H');
    }
    void foreground(ColourIndex colour, ColourDepth depth) {
        put("\x1b[");
        switch (depth) {
        case ColourDepth::none:
            return;  // never called: nothing has a colour
        case ColourDepth::ansi16:
            number((colour < brightColours ? ansiForeground : ansiBrightForeground) + ansiOfVga[colour % brightColours]);
            break;
        case ColourDepth::ansi256:
            put("38;5;");
            number(indexed256OfVga[colour]);
            break;
        case ColourDepth::trueColour: {
            const Rgb rgb = vgaPalette[colour];
            put("38;2;");
            number(rgb.red);
            put(';');
            number(rgb.green);
            put(';');
            number(rgb.blue);
            break;
        }
        }
        put('m');
    }

private:
    char* at_;
};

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

// Forgets everything the terminal showed: the next frame clears it to
// black and paints it whole.
void forgetShown(TerminalSize size, ShownCells& shown) {
    shown.size = size;
    shown.cells.assign(static_cast<std::size_t>(size.columns) * static_cast<std::size_t>(size.rows), TerminalCell{});
    shown.cursorRow = -1;
    shown.cursorColumn = -1;
    shown.colour = -1;
    shown.lit = {};
}

CellRect unite(CellRect a, CellRect b) {
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool differ(const TerminalCell& a, const TerminalCell& b) {
    return ((a.glyph ^ b.glyph) | static_cast<unsigned>(a.colour ^ b.colour)) != 0;
}

// The changed cells are written group by group, so that each colour is set
// once: those in the colour in effect first, then the others in palette
// order, then the blanks that no group has written on its way; each group
// top to bottom. Changing colour costs five bytes a time, more than the
// cursor moves this adds.
constexpr std::size_t groupCount = 2 + Colour::count;
constexpr std::uint8_t blanksGroup = groupCount - 1;

std::uint8_t groupOf(const TerminalCell& cell, int colourInEffect, bool coloured) {
    if (cell.glyph == U' ') return blanksGroup;
    return !coloured || cell.colour == colourInEffect ? 0 : static_cast<std::uint8_t>(1 + cell.colour);
}

// The changed cells within `area` (outside it nothing changed), row by row,
// at the start of `changed`: `next` against what the terminal shows; how
// many. The glyph and the colour are compared; a cell's padding is not.
std::size_t findChanges(const std::vector<TerminalCell>& next, const ShownCells& shown, CellRect area, bool coloured,
                        std::vector<CellSpot>& changed) {
    static_assert(sizeof(TerminalCell) == 8 && offsetof(TerminalCell, glyph) == 0 &&
                  offsetof(TerminalCell, colour) == 4 && sizeof(ColourIndex) == 1);
    const TerminalSize size = shown.size;
    if (changed.size() < next.size()) changed.resize(next.size());
    std::size_t count = 0;
    // Without a branch per cell: which cells changed is too irregular to
    // predict.
    const auto note = [&](int row, int column, const TerminalCell& cell, bool differs) {
        changed[count] = CellSpot{static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column),
                                  groupOf(cell, shown.colour, coloured)};
        count += differs;
    };
    for (int row = std::max(area.top, 0); row < std::min(area.bottom, size.rows); ++row) {
        const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(size.columns);
        const TerminalCell* now = next.data() + rowStart;
        const TerminalCell* before = shown.cells.data() + rowStart;
        const int end = std::min(area.right, size.columns);
        int column = std::max(area.left, 0);
#if defined(__SSE2__)
        // Four cells at a time, passed over together when all are the
        // same: the glyph lanes whole, the colour lanes' low byte.
        const __m128i compared = _mm_set_epi32(0xff, -1, 0xff, -1);
        for (; column + 4 <= end; column += 4) {
            const auto differences = [&](int offset) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + column + offset));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + column + offset));
                return _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(a, b), compared), _mm_setzero_si128());
            };
            // Four bits a cell, all set where it is the same.
            const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(differences(0), differences(2))));
            if (same == 0xffff) continue;
            for (int cell = 0; cell < 4; ++cell)
                note(row, column + cell, now[column + cell], ((same >> (4 * cell)) & 0xf) != 0xf);
        }
#endif
        for (; column < end; ++column) note(row, column, now[column], differ(now[column], before[column]));
    }
    return count;
}

// A cell still to be written this frame.
enum Pending : std::uint8_t { settled, pendingGlyph, pendingBlank };

// A cursor move, as planned: a vertical part, then optionally CR, then a
// horizontal part.
struct Move {
    enum class Vertical : std::uint8_t { none, position, down, lineFeeds } vertical = Vertical::position;
    bool returnFirst = false;
    enum class Horizontal : std::uint8_t { none, forward, back, backspaces, column, rewrite } horizontal =
        Horizontal::none;
    std::size_t length = 0;
};

// Where the cursor stands: row -1 when unknown.
struct Cursor {
    int row = -1;
    int column = -1;
};

// Brings the terminal from what `shown` says to `next`.
class FrameWriter {
public:
    FrameWriter(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth, ShownCells& shown,
                Bytes& out)
        : next_(next.data()), size_(size), depth_(depth), coloured_(depth != ColourDepth::none), shown_(shown),
          cells_(shown.cells.data()), pending_(shown.scratch.pending.data()), out_(out) {}

    void write(const CellSpot* changed, std::size_t count);

private:
    static constexpr std::size_t unreachable = std::size_t{1} << 20;

    std::size_t at(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(size_.columns) +
               static_cast<std::size_t>(column);
    }
    Cursor cursor() const { return {shown_.cursorRow, shown_.cursorColumn}; }

    // What passing over a cell by writing costs: a cell still to be written
    // takes a blank for now (its own blank when that is what it becomes); one
    // that stays takes its glyph again, if it needs no other colour.
    std::size_t passLength(std::size_t index) const {
        if (pending_[index] != settled) return 1;
        const TerminalCell& cell = cells_[index];
        if (cell.glyph == U' ' || !coloured_ || cell.colour == shown_.colour) return utf8Length(cell.glyph);
        return unreachable;
    }
    std::size_t rewriteLength(std::size_t from, std::size_t to, std::size_t limit) const {
        std::size_t length = 0;
        for (std::size_t index = from; index < to && length < limit; ++index) length += passLength(index);
        return length;
    }
    void rewrite(std::size_t from, std::size_t to) {
        for (std::size_t index = from; index < to; ++index) {
            if (pending_[index] == settled) {
                out_.utf8(cells_[index].glyph);
            } else if (pending_[index] == pendingBlank) {
                out_.put(' ');
                cells_[index] = next_[index];
                pending_[index] = settled;
            } else {
                out_.put(' ');
                cells_[index] = TerminalCell{};
            }
        }
    }

    // Along a row from `from` to `to`: the shortest of CUF, CUB, backspaces,
    // CHA or writing the cells between (looked at only when it could be
    // shorter than `within`).
    struct Along {
        std::size_t length;
        Move::Horizontal horizontal;
    };
    Along along(int row, int from, int to, std::size_t within) const {
        if (from == to) return {0, Move::Horizontal::none};
        Along best{countedLength(to + 1), Move::Horizontal::column};
        if (to > from) {
            const int distance = to - from;
            const std::size_t forward = countedLength(distance);
            if (forward < best.length) best = {forward, Move::Horizontal::forward};
            // Each cell passed over costs a byte at least.
            const std::size_t limit = std::min(best.length, within);
            if (static_cast<std::size_t>(distance) < limit) {
                const std::size_t length = rewriteLength(at(row, from), at(row, to), limit);
                if (length < limit) best = {length, Move::Horizontal::rewrite};
            }
        } else {
            const int distance = from - to;
            const std::size_t back = countedLength(distance);
            if (back < best.length) best = {back, Move::Horizontal::back};
            if (static_cast<std::size_t>(distance) < best.length)
                best = {static_cast<std::size_t>(distance), Move::Horizontal::backspaces};
        }
        return best;
    }

    // The shortest way from `from` to (row, column): CUP, or down by line
    // feeds or CUD, then optionally CR, then along the row.
    Move planMove(Cursor from, int row, int column) const {
        Move best{Move::Vertical::position, false, Move::Horizontal::none, positionLength(row, column)};
        if (from.row < 0 || row < from.row) return best;
        const int down = row - from.row;
        Move::Vertical vertical = Move::Vertical::none;
        std::size_t verticalLength = 0;
        if (down > 0) {
            const auto lineFeeds = static_cast<std::size_t>(down);
            vertical = lineFeeds <= countedLength(down) ? Move::Vertical::lineFeeds : Move::Vertical::down;
            verticalLength = std::min(lineFeeds, countedLength(down));
        }
        if (verticalLength >= best.length) return best;
        const Along direct = along(row, from.column, column, best.length - verticalLength);
        if (verticalLength + direct.length < best.length)
            best = Move{vertical, false, direct.horizontal, verticalLength + direct.length};
        if (verticalLength + 1 < best.length && from.column != 0) {
            const Along fromStart = along(row, 0, column, best.length - verticalLength - 1);
            if (verticalLength + 1 + fromStart.length < best.length)
                best = Move{vertical, true, fromStart.horizontal, verticalLength + 1 + fromStart.length};
        }
        return best;
    }

    void moveTo(int row, int column) {
        const Cursor from = cursor();
        if (from.row == row && from.column == column) return;
        const Move move = planMove(from, row, column);
        switch (move.vertical) {
        case Move::Vertical::position:
            out_.position(row, column);
            return;
        case Move::Vertical::none: break;
        case Move::Vertical::down: out_.counted(row - from.row, 'B'); break;
        case Move::Vertical::lineFeeds: out_.repeat('\n', static_cast<std::size_t>(row - from.row)); break;
        }
        if (move.returnFirst) out_.put('\r');
        const int start = move.returnFirst ? 0 : from.column;
        switch (move.horizontal) {
        case Move::Horizontal::none: break;
        case Move::Horizontal::forward: out_.counted(column - start, 'C'); break;
        case Move::Horizontal::back: out_.counted(start - column, 'D'); break;
        case Move::Horizontal::backspaces: out_.repeat('\b', static_cast<std::size_t>(start - column)); break;
        case Move::Horizontal::column: out_.counted(column + 1, 'G'); break;
        case Move::Horizontal::rewrite: rewrite(at(row, start), at(row, column)); break;
        }
    }

    // Where the cursor stands after writing the cell at (row, column). With
    // autowrap off it stays on the last column; that is taken as unknown
    // rather than relied on.
    Cursor after(int row, int column) const {
        if (column + 1 < size_.columns) return {row, column + 1};
        return {};
    }

    // The cells [first, last] of one row, all in one colour, then the
    // blanks still to be written right after them.
    void writeRun(int row, int first, int last) {
        const std::size_t rowStart = at(row, 0);
        moveTo(row, first);
        const TerminalCell& firstCell = next_[rowStart + static_cast<std::size_t>(first)];
        if (coloured_ && firstCell.glyph != U' ' && firstCell.colour != shown_.colour) {
            out_.foreground(firstCell.colour, depth_);
            shown_.colour = firstCell.colour;
        }
        const int end = pastPendingBlanks(row, last);
        for (std::size_t index = rowStart + static_cast<std::size_t>(first);
             index < rowStart + static_cast<std::size_t>(end); ++index) {
            out_.utf8(next_[index].glyph);
            cells_[index] = next_[index];
            pending_[index] = settled;
        }
        const Cursor now = after(row, end - 1);
        shown_.cursorRow = now.row;
        shown_.cursorColumn = now.column;
    }

    // The column after the blanks still to be written right after `column`.
    int pastPendingBlanks(int row, int column) const {
        const std::size_t rowStart = at(row, 0);
        int end = column + 1;
        while (end < size_.columns && pending_[rowStart + static_cast<std::size_t>(end)] == pendingBlank) ++end;
        return end;
    }

    // The cells of one group on one row: their runs of neighbours left to
    // right, or right to left.
    void writeRow(const CellSpot* cells, std::size_t count) {
        std::vector<std::uint16_t>& runs = *runs_;
        runs.clear();
        for (std::size_t k = 0; k < count; ++k) {
            // Blanks may have been written on the way already.
            if (pending_[at(cells[k].row, cells[k].column)] == settled) continue;
            if (!runs.empty() && runs.back() + 1 == cells[k].column) {
                runs.back() = cells[k].column;
            } else {
                runs.push_back(cells[k].column);
                runs.push_back(cells[k].column);
            }
        }
        const int row = cells[0].row;
        const std::size_t runCount = runs.size() / 2;
        if (runCount == 0) return;
        // Right to left when the cursor gets to the last run more cheaply
        // than to the first (which it can only do from the right of the
        // first). The moves between runs are left out of it: they cost
        // about the same either way.
        const Cursor from = cursor();
        const bool backward = runCount > 1 && from.row >= 0 && from.column > runs[0] &&
                              planMove(from, row, runs[2 * runCount - 2]).length < planMove(from, row, runs[0]).length;
        for (std::size_t k = 0; k < runCount; ++k) {
            const std::size_t run = backward ? runCount - 1 - k : k;
            writeRun(row, runs[2 * run], runs[2 * run + 1]);
        }
    }

    const TerminalCell* next_;
    TerminalSize size_;
    ColourDepth depth_;
    bool coloured_;
    ShownCells& shown_;
    TerminalCell* cells_;
    std::uint8_t* pending_;
    Bytes& out_;
    std::vector<std::uint16_t>* runs_ = &shown_.scratch.runs;  // first and last column of each run
};

void FrameWriter::write(const CellSpot* changedCells, std::size_t count) {
    const std::span<const CellSpot> changed(changedCells, count);
    // Counted four ways, so that neighbours of one group do not wait on
    // each other's count.
    std::array<std::array<std::uint32_t, groupCount>, 4> counts{};
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const CellSpot spot = changed[k];
        pending_[at(spot.row, spot.column)] = spot.group == blanksGroup ? pendingBlank : pendingGlyph;
        ++counts[k % 4][spot.group];
    }
    std::array<std::size_t, groupCount + 1> groupStart{};
    for (std::size_t group = 0; group < groupCount; ++group)
        groupStart[group + 1] =
            groupStart[group] + counts[0][group] + counts[1][group] + counts[2][group] + counts[3][group];
    std::vector<CellSpot>& ordered = shown_.scratch.ordered;
    if (ordered.size() < changed.size()) ordered.resize(changed.size());
    std::array<std::size_t, groupCount + 1> groupEnd = groupStart;
    for (const CellSpot spot : changed) ordered[groupEnd[spot.group]++] = spot;
    for (std::size_t group = 0; group < groupCount; ++group) {
        std::size_t start = groupStart[group];
        while (start < groupEnd[group]) {
            std::size_t end = start + 1;
            while (end < groupEnd[group] && ordered[end].row == ordered[start].row) ++end;
            writeRow(&ordered[start], end - start);
            start = end;
        }
    }
}
}  // namespace

std::string encodeChanges(const std::vector<TerminalCell>& next, TerminalSize size, ColourDepth depth,
                          ShownCells& shown) {
    return encodeChanges(next, CellRect{0, 0, size.columns, size.rows}, size, depth, shown);
}

std::string encodeChanges(const std::vector<TerminalCell>& next, CellRect nextLit, TerminalSize size,
                          ColourDepth depth, ShownCells& shown) {
    EncoderScratch& scratch = shown.scratch;
    const bool repaint = shown.size != size;
    if (repaint) forgetShown(size, shown);
    scratch.pending.resize(shown.cells.size());
    const std::size_t changed =
        findChanges(next, shown, unite(shown.lit, nextLit), depth != ColourDepth::none, scratch.changed);
    shown.lit = nextLit;
    if (!repaint && changed == 0) return {};
    const std::size_t room = 2 * longestFrameStart + changed * longestCellBytes;
    if (scratch.bytes.size() < room) scratch.bytes.resize(room);
    Bytes out(scratch.bytes.data());
    out.put(beginSynchronized);
    if (repaint) {
        out.put(clearColours(depth));
        out.put("\x1b[2J");
    }
    FrameWriter(next, size, depth, shown, out).write(scratch.changed.data(), changed);
    out.put(endSynchronized);
    return std::string(scratch.bytes.data(), out.at());
}

std::string encodeFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownCells& shown) {
    // The cells are composed into the last frame's: when both are graphics
    // of one size, only the cells the last one lit are cleared first.
    EncoderScratch& scratch = shown.scratch;
    std::vector<TerminalCell> next = std::move(scratch.next);
    const CellRect nextLit = cellsOfInk(screen, view);
    const std::size_t cellCount = static_cast<std::size_t>(std::max(0, view.size.columns)) *
                                  static_cast<std::size_t>(std::max(0, view.size.rows));
    if (drawsGraphics(screen, view.size) && next.size() == cellCount && scratch.nextLitSize == view.size) {
        const CellRect& last = scratch.nextLit;
        for (int row = last.top; row < last.bottom; ++row)
            std::fill_n(next.begin() + static_cast<std::ptrdiff_t>(row) * view.size.columns + last.left,
                        last.right - last.left, TerminalCell{});
        composeGraphicsCells(screen, view, next);
    } else {
        composeCells(screen, view, next);
    }
    scratch.nextLit = nextLit;
    scratch.nextLitSize = view.size;
    std::string bytes = encodeChanges(next, nextLit, view.size, depth, shown);
    scratch.next = std::move(next);
    return bytes;
}
