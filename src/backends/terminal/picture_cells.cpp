// Pixels to cells: the picture's place in the terminal, then each cell's
// dots and colour, with the encoding's glyphs.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "backends/terminal/picture_cells.h"

namespace {
// The screen is 4:3.
constexpr std::int64_t aspectWidth = 4;
constexpr std::int64_t aspectHeight = 3;

using Cells = std::vector<TerminalCell>;

TerminalCell& cellAt(Cells& cells, TerminalSize size, int row, int column) {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(size.columns) +
                 static_cast<std::size_t>(column)];
}

// The pixel block behind each dot: dot i covers [starts[i], blockEnd(i)),
// never empty, even when enlarging.
struct DotBlocks {
    PicturePlace place;
    int dotColumns = 0;
    int dotRows = 0;
    std::vector<int> columnStart;
    std::vector<int> rowStart;
};

DotBlocks divideIntoDots(const PicturePlace& place, const CellEncoding& encoding) {
    DotBlocks blocks{place, place.across * encoding.dotsAcross, place.down * encoding.dotsDown, {}, {}};
    blocks.columnStart.resize(static_cast<std::size_t>(blocks.dotColumns) + 1);
    blocks.rowStart.resize(static_cast<std::size_t>(blocks.dotRows) + 1);
    for (int i = 0; i <= blocks.dotColumns; ++i)
        blocks.columnStart[static_cast<std::size_t>(i)] = i * screenWidth / blocks.dotColumns;
    for (int i = 0; i <= blocks.dotRows; ++i)
        blocks.rowStart[static_cast<std::size_t>(i)] = i * screenHeight / blocks.dotRows;
    return blocks;
}

int blockEnd(const std::vector<int>& starts, int i, int limit) {
    const int start = starts[static_cast<std::size_t>(i)];
    return std::min(limit, std::max(start + 1, starts[static_cast<std::size_t>(i) + 1]));
}

// A cell's colour: the one most of its lit pixels have, the lowest on a tie.
ColourIndex mostPixels(const std::array<int, Colour::count>& pixelsOf) {
    return static_cast<ColourIndex>(std::max_element(pixelsOf.begin(), pixelsOf.end()) - pixelsOf.begin());
}

unsigned dotBitOf(const CellEncoding& encoding, int across, int down) {
    return encoding.dotBit[static_cast<std::size_t>(across)][static_cast<std::size_t>(down)];
}

// Any size, block by block: blocks may share pixels when enlarging.
void composeByBlocks(const GraphicsScreen& screen, const DotBlocks& blocks, const CellEncoding& encoding,
                     TerminalSize size, Cells& cells) {
    const PicturePlace& place = blocks.place;
    for (int cellRow = 0; cellRow < place.down; ++cellRow) {
        for (int cellColumn = 0; cellColumn < place.across; ++cellColumn) {
            std::array<int, Colour::count> pixelsOf{};
            unsigned bits = 0;
            for (int dx = 0; dx < encoding.dotsAcross; ++dx) {
                const int dotColumn = cellColumn * encoding.dotsAcross + dx;
                const int x0 = blocks.columnStart[static_cast<std::size_t>(dotColumn)];
                const int x1 = blockEnd(blocks.columnStart, dotColumn, screenWidth);
                for (int dy = 0; dy < encoding.dotsDown; ++dy) {
                    const int dotRow = cellRow * encoding.dotsDown + dy;
                    const int y0 = blocks.rowStart[static_cast<std::size_t>(dotRow)];
                    const int y1 = blockEnd(blocks.rowStart, dotRow, screenHeight);
                    bool lit = false;
                    for (int y = y0; y < y1; ++y) {
                        const ColourIndex* pixel = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                        for (int x = x0; x < x1; ++x) {
                            if (pixel[x] == Colour::black) continue;
                            lit = true;
                            ++pixelsOf[pixel[x]];
                        }
                    }
                    if (lit) bits |= dotBitOf(encoding, dx, dy);
                }
            }
            if (bits == 0) continue;
            cellAt(cells, size, place.top + cellRow, place.left + cellColumn) =
                TerminalCell{encoding.glyphs[bits], mostPixels(pixelsOf)};
        }
    }
}

// When the blocks tile the screen (no more dots than pixels either way), each
// pixel belongs to exactly one dot: one pass over the pixels of the ink,
// skipping black ones eight at a time, gives the same dots and counts as
// the blocks. (The portable scan, which every build has.)
void composeByPixels(const GraphicsScreen& screen, const DotBlocks& blocks, const CellEncoding& encoding,
                     TerminalSize size, Cells& cells) {
    constexpr int chunk = 8;
    static_assert(screenWidth % chunk == 0);
    const PicturePlace& place = blocks.place;
    const PixelRect& ink = screen.ink;  // outside it every pixel is black
    // The cell column and the dot column within it of every pixel column.
    std::array<int, screenWidth> cellOf{};
    std::array<int, screenWidth> dotColumnOf{};
    for (int dotColumn = 0; dotColumn < blocks.dotColumns; ++dotColumn)
        for (int x = blocks.columnStart[static_cast<std::size_t>(dotColumn)];
             x < blocks.columnStart[static_cast<std::size_t>(dotColumn) + 1]; ++x) {
            cellOf[static_cast<std::size_t>(x)] = dotColumn / encoding.dotsAcross;
            dotColumnOf[static_cast<std::size_t>(x)] = dotColumn % encoding.dotsAcross;
        }
    std::vector<std::array<int, Colour::count>> pixelsOf(static_cast<std::size_t>(place.across));
    std::vector<unsigned> bits(static_cast<std::size_t>(place.across));
    for (int cellRow = 0; cellRow < place.down; ++cellRow) {
        for (int dy = 0; dy < encoding.dotsDown; ++dy) {
            const int dotRow = cellRow * encoding.dotsDown + dy;
            std::array<unsigned, largestDotsAcross> bitOfColumn{};
            for (int dx = 0; dx < encoding.dotsAcross; ++dx)
                bitOfColumn[static_cast<std::size_t>(dx)] = dotBitOf(encoding, dx, dy);
            for (int y = std::max(ink.top, blocks.rowStart[static_cast<std::size_t>(dotRow)]);
                 y < std::min(ink.bottom, blocks.rowStart[static_cast<std::size_t>(dotRow) + 1]); ++y) {
                const ColourIndex* row = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                for (int x0 = ink.left / chunk * chunk; x0 < ink.right; x0 += chunk) {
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
                        bits[cell] |= bitOfColumn[static_cast<std::size_t>(dotColumnOf[static_cast<std::size_t>(x)])];
                    }
                }
            }
        }
        for (std::size_t cell = 0; cell < bits.size(); ++cell) {
            if (bits[cell] == 0) continue;
            cellAt(cells, size, place.top + cellRow, place.left + static_cast<int>(cell)) =
                TerminalCell{encoding.glyphs[bits[cell]], mostPixels(pixelsOf[cell])};
            bits[cell] = 0;
            pixelsOf[cell] = {};
        }
    }
}

#if defined(__SSE2__)
constexpr bool vectorScanBuilt = true;

// The vector scan. When the blocks tile the screen, a row of cells is read
// sixteen columns at a time, all its pixel rows at once: sixteen columns
// with nothing lit (most of them) are passed over after one look at each
// row; the others are summed up column by column (the dots lit, the highest
// and lowest colour lit, how many pixels are lit and how many have the
// highest colour). A cell then puts its columns together: its glyph, and
// its colour when its lit pixels all have one. Where they differ (lines of
// two colours meeting) the columns' counts give each colour's pixels: a
// column's two or three colours are counted with vectors too, and only one
// with four or more is counted pixel by pixel.
constexpr int chunkWidth = 16;
constexpr int chunkCount = screenWidth / chunkWidth;
static_assert(screenWidth % chunkWidth == 0 && chunkCount <= 64);

// A row of cells, column by column, for the columns of chunks with
// something lit (litChunks).
struct ColumnTally {
    alignas(16) std::array<std::uint8_t, screenWidth> bits{};  // the dots lit, as the encoding's bits
    alignas(16) std::array<std::uint8_t, screenWidth> highest{};  // the highest colour lit; black: none
    alignas(16) std::array<std::uint8_t, screenWidth> lowestLessOne{};  // the lowest, less one; 255: none
    alignas(16) std::array<std::uint8_t, screenWidth> lit{};  // how many pixels are lit
    alignas(16) std::array<std::uint8_t, screenWidth> ofHighest{};  // how many have the highest colour
    alignas(16) std::array<std::uint8_t, screenWidth> belowHighest{};  // the highest colour but that, or black
    // Where the colour below the highest is not the lowest: how many pixels
    // have each of those two.
    alignas(16) std::array<std::uint8_t, screenWidth> ofBelow{};
    alignas(16) std::array<std::uint8_t, screenWidth> ofLowest{};
    std::uint64_t litChunks = 0;  // bit c: chunk c has something lit
};

// Where the rows of one row of cells are and which dots they make.
struct CellRowScan {
    const ColourIndex* top;  // its first pixel row; rows are screenWidth apart
    int dotsDown;
    std::array<int, largestDotsDown + 1> dotRowStart;  // rows from `top`
    // The bit of each pixel column's dot in each dot row.
    const std::array<std::array<std::uint8_t, screenWidth>, largestDotsDown>* dotBits;
    int first;  // the chunks the ink covers
    int end;
};

// No more rows in a cell than a byte can count.
constexpr int mostRowsCounted = 0xff;

// The same with SSE2, sixteen columns a register.
void summarizeWithVectors(const CellRowScan& scan, ColumnTally& tally) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i none = _mm_set1_epi8(-1);
    const int rows = scan.dotRowStart[static_cast<std::size_t>(scan.dotsDown)];
    const auto rowAt = [&scan](int chunk, int y) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.top + static_cast<std::ptrdiff_t>(y) * screenWidth +
                                                                chunk * chunkWidth));
    };
    const auto store = [](std::array<std::uint8_t, screenWidth>& to, int chunk, __m128i value) {
        _mm_store_si128(reinterpret_cast<__m128i*>(&to[static_cast<std::size_t>(chunk * chunkWidth)]), value);
    };
    // First the highest colour of every chunk, which says whether anything is lit.
    tally.litChunks = 0;
    for (int chunk = scan.first; chunk < scan.end; ++chunk) {
        // Two rows at a time, so that one maximum need not wait for the other.
        __m128i highest = zero, highestToo = zero;
        int y = 0;
        for (; y + 1 < rows; y += 2) {
            highest = _mm_max_epu8(highest, rowAt(chunk, y));
            highestToo = _mm_max_epu8(highestToo, rowAt(chunk, y + 1));
        }
        if (y < rows) highest = _mm_max_epu8(highest, rowAt(chunk, y));
        highest = _mm_max_epu8(highest, highestToo);
        store(tally.highest, chunk, highest);
        // What an unlit column holds, for the chunks not summed up below.
        store(tally.bits, chunk, zero);
        store(tally.lowestLessOne, chunk, none);
        store(tally.lit, chunk, zero);
        store(tally.ofHighest, chunk, zero);
        store(tally.belowHighest, chunk, zero);
        const auto unlit = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(highest, zero)));
        tally.litChunks |= std::uint64_t{unlit != 0xffff} << chunk;
    }
    for (std::uint64_t lit = tally.litChunks; lit != 0; lit &= lit - 1) {
        const int chunk = std::countr_zero(lit);
        const __m128i highest =
            _mm_load_si128(reinterpret_cast<const __m128i*>(&tally.highest[static_cast<std::size_t>(chunk * chunkWidth)]));
        __m128i bits = zero, lowestLessOne = none, black = zero, ofHighest = zero, belowHighest = zero;
        for (int dy = 0; dy < scan.dotsDown; ++dy) {
            __m128i dotHighest = zero;
            for (int y = scan.dotRowStart[static_cast<std::size_t>(dy)];
                 y < scan.dotRowStart[static_cast<std::size_t>(dy) + 1]; ++y) {
                const __m128i row = rowAt(chunk, y);
                const __m128i isHighest = _mm_cmpeq_epi8(row, highest);
                dotHighest = _mm_max_epu8(dotHighest, row);
                lowestLessOne = _mm_min_epu8(lowestLessOne, _mm_sub_epi8(row, one));
                black = _mm_sub_epi8(black, _mm_cmpeq_epi8(row, zero));
                ofHighest = _mm_sub_epi8(ofHighest, isHighest);
                belowHighest = _mm_max_epu8(belowHighest, _mm_andnot_si128(isHighest, row));
            }
            const __m128i dotBits = _mm_load_si128(
                reinterpret_cast<const __m128i*>(&(*scan.dotBits)[static_cast<std::size_t>(dy)][static_cast<std::size_t>(chunk * chunkWidth)]));
            bits = _mm_or_si128(bits, _mm_andnot_si128(_mm_cmpeq_epi8(dotHighest, zero), dotBits));
        }
        const __m128i rowCount = _mm_set1_epi8(static_cast<char>(rows));
        store(tally.bits, chunk, bits);
        store(tally.lowestLessOne, chunk, lowestLessOne);
        store(tally.lit, chunk, _mm_sub_epi8(rowCount, black));
        store(tally.ofHighest, chunk, ofHighest);
        store(tally.belowHighest, chunk, belowHighest);
        // Columns with three colours or more (lines meeting) have the
        // pixels of the other two counted too.
        const __m128i lowest = _mm_add_epi8(lowestLessOne, one);
        const __m128i third = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(belowHighest, zero),
                                                            _mm_cmpeq_epi8(belowHighest, lowest)), none);
        if (_mm_movemask_epi8(third) == 0) continue;
        __m128i ofBelow = zero, ofLowest = zero;
        for (int y = 0; y < rows; ++y) {
            const __m128i row = rowAt(chunk, y);
            ofBelow = _mm_sub_epi8(ofBelow, _mm_cmpeq_epi8(row, belowHighest));
            ofLowest = _mm_sub_epi8(ofLowest, _mm_cmpeq_epi8(row, lowest));
        }
        store(tally.ofBelow, chunk, ofBelow);
        store(tally.ofLowest, chunk, ofLowest);
    }
}
// A cell whose lit pixels differ in colour, columns [x0, x1): the colour
// most of them have, the lowest on a tie.
ColourIndex countColours(const CellRowScan& scan, const ColumnTally& tally, int x0, int x1) {
    // Counted four ways (column by column, or row by row), so that the
    // counts of one colour in neighbouring columns need not wait on each
    // other.
    constexpr std::size_t ways = 4;
    std::array<std::array<int, Colour::count>, ways> pixelsOf{};
    const int rows = scan.dotRowStart[static_cast<std::size_t>(scan.dotsDown)];
    for (int x = x0; x < x1; ++x) {
        const auto at = static_cast<std::size_t>(x);
        auto& counts = pixelsOf[at % ways];
        const std::uint8_t highest = tally.highest[at];
        const auto lowest = static_cast<std::uint8_t>(tally.lowestLessOne[at] + 1);
        const std::uint8_t below = tally.belowHighest[at];
        const int ofHighest = tally.ofHighest[at], lit = tally.lit[at];
        if (below == 0 || below == lowest) {
            // At most two colours (nearly always): the highest, and the
            // lowest for the rest (an unlit column adds to black alone).
            counts[highest] += ofHighest;
            counts[lowest] += lit - ofHighest;
        } else if (ofHighest + tally.ofBelow[at] + tally.ofLowest[at] == lit) {
            counts[highest] += ofHighest;
            counts[below] += tally.ofBelow[at];
            counts[lowest] += tally.ofLowest[at];
        } else {
            // Four colours or more: pixel by pixel.
            for (int y = 0; y < rows; ++y)
                ++pixelsOf[static_cast<std::size_t>(y) % ways][scan.top[static_cast<std::ptrdiff_t>(y) * screenWidth + x]];
        }
    }
    std::array<int, Colour::count> total{};
    for (std::size_t colour = 1; colour < total.size(); ++colour)
        total[colour] = pixelsOf[0][colour] + pixelsOf[1][colour] + pixelsOf[2][colour] + pixelsOf[3][colour];
    return mostPixels(total);
}

void composeByColumns(const GraphicsScreen& screen, const DotBlocks& blocks, const CellEncoding& encoding,
                      TerminalSize size, Cells& cells) {
    const PicturePlace& place = blocks.place;
    const PixelRect& ink = screen.ink;
    if (isEmpty(ink)) return;
    // Each pixel column's cell and the bit of its dot in each dot row.
    std::array<std::uint16_t, screenWidth> cellOf{};
    auto dotBits = std::make_unique<std::array<std::array<std::uint8_t, screenWidth>, largestDotsDown>>();
    std::vector<int> cellLeft(static_cast<std::size_t>(place.across) + 1);
    for (int cell = 0; cell <= place.across; ++cell)
        cellLeft[static_cast<std::size_t>(cell)] = blocks.columnStart[static_cast<std::size_t>(cell * encoding.dotsAcross)];
    for (int dotColumn = 0; dotColumn < blocks.dotColumns; ++dotColumn)
        for (int x = blocks.columnStart[static_cast<std::size_t>(dotColumn)];
             x < blocks.columnStart[static_cast<std::size_t>(dotColumn) + 1]; ++x) {
            cellOf[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(dotColumn / encoding.dotsAcross);
            for (int dy = 0; dy < encoding.dotsDown; ++dy)
                (*dotBits)[static_cast<std::size_t>(dy)][static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(dotBitOf(encoding, dotColumn % encoding.dotsAcross, dy));
        }
    // Only what the ink covers can be lit.
    CellRowScan scan{nullptr, encoding.dotsDown, {}, dotBits.get(), ink.left / chunkWidth,
                     (ink.right + chunkWidth - 1) / chunkWidth};
    const int scannedLeft = scan.first * chunkWidth, scannedRight = scan.end * chunkWidth;
    auto tally = std::make_unique<ColumnTally>();
    for (int cellRow = 0; cellRow < place.down; ++cellRow) {
        const int top = blocks.rowStart[static_cast<std::size_t>(cellRow * encoding.dotsDown)];
        const int bottom = blocks.rowStart[static_cast<std::size_t>((cellRow + 1) * encoding.dotsDown)];
        if (bottom <= ink.top || top >= ink.bottom) continue;
        scan.top = &screen.pixels[static_cast<std::size_t>(top) * screenWidth];
        for (int dy = 0; dy <= encoding.dotsDown; ++dy)
            scan.dotRowStart[static_cast<std::size_t>(dy)] =
                blocks.rowStart[static_cast<std::size_t>(cellRow * encoding.dotsDown + dy)] - top;
        summarizeWithVectors(scan, *tally);
        // The cells of the chunks with something lit, each once.
        int nextCell = 0;
        for (std::uint64_t lit = tally->litChunks; lit != 0; lit &= lit - 1) {
            const int chunk = std::countr_zero(lit);
            const int firstCell = std::max<int>(nextCell, cellOf[static_cast<std::size_t>(chunk * chunkWidth)]);
            nextCell = cellOf[static_cast<std::size_t>((chunk + 1) * chunkWidth - 1)] + 1;
            for (int cell = firstCell; cell < nextCell; ++cell) {
                const int x0 = std::max(scannedLeft, cellLeft[static_cast<std::size_t>(cell)]);
                const int x1 = std::min(scannedRight, cellLeft[static_cast<std::size_t>(cell) + 1]);
                std::uint8_t bits = 0, highest = 0, lowestLessOne = 0xff;
                for (int x = x0; x < x1; ++x) {
                    const auto at = static_cast<std::size_t>(x);
                    bits |= tally->bits[at];
                    highest = std::max(highest, tally->highest[at]);
                    lowestLessOne = std::min(lowestLessOne, tally->lowestLessOne[at]);
                }
                // Written whether lit or not (an unlit cell is a blank in
                // black, as it was): whether a cell is lit is too irregular
                // to predict.
                const ColourIndex colour = static_cast<std::uint8_t>(lowestLessOne + 1) == highest
                                               ? highest
                                               : countColours(scan, *tally, x0, x1);
                cellAt(cells, size, place.top + cellRow, place.left + cell) = TerminalCell{encoding.glyphs[bits], colour};
            }
        }
    }
}
#else
constexpr bool vectorScanBuilt = false;
#endif
}  // namespace

PicturePlace placePicture(TerminalSize size, CellShape shape) {
    // The widest 4:3 picture in pixels: cells across x width : cells down x
    // height = 4 : 3, rounded to whole cells.
    const std::int64_t width = shape.width, height = shape.height;
    PicturePlace place;
    place.across = size.columns;
    place.down = static_cast<int>((place.across * aspectHeight * width * 2 + aspectWidth * height) /
                                  (2 * aspectWidth * height));
    if (place.down > size.rows) {
        place.down = size.rows;
        place.across = std::min<int>(size.columns, static_cast<int>((place.down * aspectWidth * height * 2 +
                                                                      aspectHeight * width) /
                                                                     (2 * aspectHeight * width)));
    }
    place.across = std::max(place.across, 1);
    place.down = std::max(place.down, 1);
    place.top = (size.rows - place.down) / 2;
    place.left = (size.columns - place.across) / 2;
    return place;
}

bool drawsGraphics(const GraphicsScreen& screen, TerminalSize size) {
    return size.columns >= minimumColumns && size.rows >= minimumRows && screen.graphicsDrawn;
}

CellRect cellsOfInk(const GraphicsScreen& screen, const CellView& view) {
    const TerminalSize size = view.size;
    if (!drawsGraphics(screen, size)) return {0, 0, std::max(0, size.columns), std::max(0, size.rows)};
    const PixelRect& ink = screen.ink;
    if (isEmpty(ink)) return {};
    const PicturePlace place = placePicture(size, view.shape);
    // Cell c starts at pixel c * pixels / cells and reaches the next one's
    // start, or one pixel past it when enlarging: the cells from the one
    // before that of the first pixel of the ink to the last that starts at
    // or before its last pixel.
    const auto span = [](int first, int end, int cells, int pixels) {
        return std::pair{std::clamp(first * cells / pixels - 1, 0, cells),
                         std::clamp((end * cells + pixels - 1) / pixels, 0, cells)};
    };
    const auto [left, right] = span(ink.left, ink.right, place.across, screenWidth);
    const auto [top, bottom] = span(ink.top, ink.bottom, place.down, screenHeight);
    return {place.left + left, place.top + top, place.left + right, place.top + bottom};
}

bool hasVectorScan() {
    return vectorScanBuilt;
}

void composeGraphicsCells(const GraphicsScreen& screen, const CellView& view, Cells& cells, PixelScan scan) {
    static_assert(Colour::black == 0);
    const CellEncoding& encoding = *view.encoding;
    const PicturePlace place = placePicture(view.size, view.shape);
    const DotBlocks blocks = divideIntoDots(place, encoding);
    if (blocks.dotColumns > screenWidth || blocks.dotRows > screenHeight) {
        composeByBlocks(screen, blocks, encoding, view.size, cells);
        return;
    }
#if defined(__SSE2__)
    if (scan == PixelScan::vector && screenHeight / place.down < mostRowsCounted) {
        composeByColumns(screen, blocks, encoding, view.size, cells);
        return;
    }
#endif
    (void)scan;
    composeByPixels(screen, blocks, encoding, view.size, cells);
}

void composeGraphicsCells(const GraphicsScreen& screen, const CellView& view, Cells& cells) {
    composeGraphicsCells(screen, view, cells, PixelScan::vector);
}
