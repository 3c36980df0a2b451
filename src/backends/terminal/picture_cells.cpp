// Pixels to cells: the picture's place in the terminal, then each cell's
// dots and colour, with the encoding's glyphs.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "backends/terminal/terminal_picture.h"

namespace {
// The screen is 4:3.
constexpr std::int64_t aspectWidth = 4;
// placePicture rounds with these so that cells across times cell width, against cells down times
// cell height, stays as near 4:3 as whole cells allow.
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
    // Boundaries of the dot columns and rows: one more entry than there are dots, the last being
    // the screen's width or height.
    std::vector<int> columnStart;
    std::vector<int> rowStart;
};

// Boundary i is i times the screen size over the dot count, rounded down, so blocks differ by at
// most one pixel. With more dots than pixels, neighbouring starts can be equal; blockEnd widens
// those blocks.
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

// A block runs to the next start, but at least one pixel past its own start and never past limit.
// With starts 3, 3, 4, dot 0 gets [3, 4) instead of nothing, so enlarged neighbours share a pixel.
int blockEnd(const std::vector<int>& starts, int i, int limit) {
    const int start = starts[static_cast<std::size_t>(i)];
    return std::min(limit, std::max(start + 1, starts[static_cast<std::size_t>(i) + 1]));
}

// A cell's colour: the one most of its lit pixels have, the lowest on a tie.
ColourIndex mostPixels(const std::array<int, Colour::count>& pixelsOf) {
    // max_element returns the first of equal maxima, hence the lowest index on a tie. Black pixels
    // are never counted, and callers ask only for cells with a lit dot, so black is never chosen.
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
                    // A dot is lit when any pixel of its block is not black. Every such pixel
                    // votes for the cell's colour, twice where enlarged blocks overlap.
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
// pixel belongs to exactly one dot: one pass over the pixels, skipping black
// ones eight at a time, gives the same dots and counts as the blocks.
void composeByPixels(const GraphicsScreen& screen, const DotBlocks& blocks, const CellEncoding& encoding,
                     TerminalSize size, Cells& cells) {
    // Eight pixels are read as one 64-bit word; the static_assert makes sure no word reaches past
    // a row's end.
    constexpr int chunk = 8;
    static_assert(screenWidth % chunk == 0);
    const PicturePlace& place = blocks.place;
    // The cell column and the dot column within it of every pixel column.
    std::array<int, screenWidth> cellOf{};
    std::array<int, screenWidth> dotColumnOf{};
    // Here starts rise by at least one pixel per dot, so each pixel column gets exactly one dot.
    // Starts 0, 4, 8 put pixels 0 to 3 in dot column 0 and pixels 4 to 7 in dot column 1.
    for (int dotColumn = 0; dotColumn < blocks.dotColumns; ++dotColumn)
        for (int x = blocks.columnStart[static_cast<std::size_t>(dotColumn)];
             x < blocks.columnStart[static_cast<std::size_t>(dotColumn) + 1]; ++x) {
            cellOf[static_cast<std::size_t>(x)] = dotColumn / encoding.dotsAcross;
            dotColumnOf[static_cast<std::size_t>(x)] = dotColumn % encoding.dotsAcross;
        }
    // One colour tally and one dot mask per cell of the current cell row, reset as each cell row
    // is written out.
    std::vector<std::array<int, Colour::count>> pixelsOf(static_cast<std::size_t>(place.across));
    std::vector<unsigned> bits(static_cast<std::size_t>(place.across));
    for (int cellRow = 0; cellRow < place.down; ++cellRow) {
        for (int dy = 0; dy < encoding.dotsDown; ++dy) {
            const int dotRow = cellRow * encoding.dotsDown + dy;
            std::array<unsigned, largestDotsAcross> bitOfColumn{};
            for (int dx = 0; dx < encoding.dotsAcross; ++dx)
                bitOfColumn[static_cast<std::size_t>(dx)] = dotBitOf(encoding, dx, dy);
            for (int y = blocks.rowStart[static_cast<std::size_t>(dotRow)];
                 y < blocks.rowStart[static_cast<std::size_t>(dotRow) + 1]; ++y) {
                const ColourIndex* row = &screen.pixels[static_cast<std::size_t>(y) * screenWidth];
                for (int x0 = 0; x0 < screenWidth; x0 += chunk) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, row + x0, sizeof eight);
                    if (eight == 0) continue;  // black is 0
                    // The lit pixels of the eight, one bit each (the
                    // lowest of each byte), taken in turn.
                    std::uint64_t lit = eight | (eight >> 4);
                    // After the shifts by 4, 2 and 1, the lowest bit of each byte is the OR of all
                    // eight bits of that byte. Bits coming in from the next byte reach only higher
                    // positions, which the mask drops.
                    lit |= lit >> 2;
                    lit |= lit >> 1;
                    lit &= 0x0101010101010101u;
                    // lit &= lit - 1 clears the lowest set bit, so each lit pixel is visited once.
                    for (; lit != 0; lit &= lit - 1) {
                        // The lowest set bit sits at eight times its byte's position in the word,
                        // so dividing by eight gives the pixel's offset from x0.
                        const int x = x0 + std::countr_zero(lit) / chunk;
                        const auto cell = static_cast<std::size_t>(cellOf[static_cast<std::size_t>(x)]);
                        ++pixelsOf[cell][row[x]];
                        bits[cell] |= bitOfColumn[static_cast<std::size_t>(dotColumnOf[static_cast<std::size_t>(x)])];
                    }
                }
            }
        }
        // Once all dot rows of the cell row are scanned, each cell with a lit dot is written and
        // its tally cleared; unlit cells have nothing to clear.
        for (std::size_t cell = 0; cell < bits.size(); ++cell) {
            if (bits[cell] == 0) continue;
            cellAt(cells, size, place.top + cellRow, place.left + static_cast<int>(cell)) =
                TerminalCell{encoding.glyphs[bits[cell]], mostPixels(pixelsOf[cell])};
            bits[cell] = 0;
            pixelsOf[cell] = {};
        }
    }
}
}  // namespace

// Fits by width first, then by height when the result is too tall; (2n + d) / (2d) rounds n / d to
// the nearest whole number. For 80x24 cells of 8x16 pixels: down = 3904 / 128 = 30, which exceeds
// 24. So down becomes 24, across = 3096 / 48 = 64, and the picture sits at left 8, top 0.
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
    // At least one cell each way, so divideIntoDots never divides by zero.
    place.across = std::max(place.across, 1);
    place.down = std::max(place.down, 1);
    place.top = (size.rows - place.down) / 2;
    place.left = (size.columns - place.across) / 2;
    return place;
}

void composeGraphicsCells(const GraphicsScreen& screen, const CellView& view, Cells& cells) {
    static_assert(Colour::black == 0);
    const CellEncoding& encoding = *view.encoding;
    const DotBlocks blocks = divideIntoDots(placePicture(view.size, view.shape), encoding);
    // The single pass needs each pixel in exactly one dot, which holds when dots do not outnumber
    // pixels either way; an enlarged picture takes the block scan.
    if (blocks.dotColumns <= screenWidth && blocks.dotRows <= screenHeight)
        composeByPixels(screen, blocks, encoding, view.size, cells);
    else
        composeByBlocks(screen, blocks, encoding, view.size, cells);
}
