// The graphics screen: every primitive works in window coordinates, maps them
// onto the pixel grid, clips at the screen edge and then rasterises with
// integers only.
#include "screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>

#include "screen/font8x16.h"

namespace {
constexpr int lastColumn = screenWidth - 1;
constexpr int lastRow = screenHeight - 1;
constexpr float lastColumnUnits = lastColumn;
constexpr float lastRowUnits = lastRow;
// A pixel covers half a unit either side of its centre on the pixel grid.
constexpr double pixelHalf = 0.5;
// Circles larger than this have no visible curvature left and would only
// cost time; they are not drawn.
constexpr std::int64_t largestCircleRadius = std::int64_t{1} << 24;
constexpr char unknownCharacter = '?';

bool onScreen(std::int64_t column, std::int64_t row) {
    return column >= 0 && column <= lastColumn && row >= 0 && row <= lastRow;
}

void putPixel(GraphicsScreen& screen, std::int64_t column, std::int64_t row, ColourIndex colour) {
    screen.pixels[static_cast<std::size_t>(row * screenWidth + column)] = colour;
}

void plotIfOnScreen(GraphicsScreen& screen, std::int64_t column, std::int64_t row, ColourIndex colour) {
    if (onScreen(column, row)) putPixel(screen, column, row, colour);
}

// Widens the ink rectangle to hold columns [left, right) and rows
// [top, bottom), all on the screen.
void widenInk(GraphicsScreen& screen, int left, int top, int right, int bottom) {
    PixelRect& ink = screen.ink;
    if (isEmpty(ink)) {
        ink = PixelRect{left, top, right, bottom};
        return;
    }
    ink.left = std::min(ink.left, left);
    ink.top = std::min(ink.top, top);
    ink.right = std::max(ink.right, right);
    ink.bottom = std::max(ink.bottom, bottom);
}

// The nearest integer, ties to even, as std::nearbyint gives it in the
// default rounding mode, without its library call: below 2^51 in magnitude,
// adding 1.5 * 2^52 leaves no fraction bits, so the addition itself rounds
// to an integer and the subtraction is exact.
constexpr double roundingShifter = 0x1.8p52;
constexpr double shiftable = 0x1p51;

double roundToEven(double value) {
    if (value > -shiftable && value < shiftable)  // false for NaN
        return (value + roundingShifter) - roundingShifter;
    return std::nearbyint(value);
}

std::int64_t roundPixel(double coordinate) {
    return static_cast<std::int64_t>(roundToEven(coordinate));
}

// Cohen-Sutherland clipping of a segment in unrounded pixel coordinates to
// the area whose points round onto the screen. Returns false when nothing of
// the segment is left.
bool clipToScreen(double& x1, double& y1, double& x2, double& y2) {
    enum Outcode : unsigned { inside = 0, left = 1, right = 2, top = 4, bottom = 8 };
    constexpr double minX = -pixelHalf, maxX = lastColumn + pixelHalf;
    constexpr double minY = -pixelHalf, maxY = lastRow + pixelHalf;
    const auto outcode = [&](double x, double y) {
        unsigned code = inside;
        if (x < minX) code |= left;
        else if (x > maxX) code |= right;
        if (y < minY) code |= top;
        else if (y > maxY) code |= bottom;
        return code;
    };
    unsigned code1 = outcode(x1, y1);
    unsigned code2 = outcode(x2, y2);
    while (true) {
        if ((code1 | code2) == inside) return true;
        if ((code1 & code2) != inside) return false;
        const unsigned outside = code1 != inside ? code1 : code2;
        double x = 0.0, y = 0.0;
        if (outside & top) {
            x = x1 + (x2 - x1) * (minY - y1) / (y2 - y1);
            y = minY;
        } else if (outside & bottom) {
            x = x1 + (x2 - x1) * (maxY - y1) / (y2 - y1);
            y = maxY;
        } else if (outside & left) {
            y = y1 + (y2 - y1) * (minX - x1) / (x2 - x1);
            x = minX;
        } else {
            y = y1 + (y2 - y1) * (maxX - x1) / (x2 - x1);
            x = maxX;
        }
        if (outside == code1) {
            x1 = x, y1 = y, code1 = outcode(x1, y1);
        } else {
            x2 = x, y2 = y, code2 = outcode(x2, y2);
        }
    }
}

// Bresenham's line between two on-screen pixels. With A steps along the
// major axis and B along the minor one (B <= A), Bresenham's walk (doubled
// deltas, error starting at 2B - A, stepping aside when it is >= 0) puts
// pixel i floor(i * B / A + 1/2) minor steps aside. Each pixel is worked out
// from that directly rather than walked, with the slope in fixed point:
// with f = ceil(B * 2^20 / A), (i * f + 2^19) >> 20 is that floor for every
// line on the screen. i * B / A + 1/2 is a multiple of 1/2A, so when it is
// not a whole number it lies at least 1/2A below the next one, and rounding
// f up adds less than i / 2^20 <= A / 2^20, which is below 1/2A while
// 2A^2 < 2^20, A < 724; a line on the screen has A <= 639.
constexpr int slopeBits = 20;
constexpr std::uint32_t slopeHalf = std::uint32_t{1} << (slopeBits - 1);
static_assert(2 * lastColumn * lastColumn < (1 << slopeBits));

// Pixels are worked out four side by side, each lane four pixels on from
// the one before, as indices into the framebuffer: the same pixels, with the
// arithmetic of four in one. Unsigned lanes wrap as the index arithmetic
// needs and widen to a pointer offset for free.
using Lanes = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
constexpr std::uint32_t laneCount = 4;

// The pixels of one line from the pixel at `first`: `majorStep` apart along
// it, `minorStep` across (a column or a row either way; a constant, so that
// multiplying by it is a shift or two).
template <std::int32_t minorStep>
void rasteriseSteps(ColourIndex* pixels, std::uint32_t first, std::int32_t majorStep, std::uint32_t major,
                    std::uint32_t minor, ColourIndex colour) {
    const auto slope = static_cast<std::uint32_t>(((std::uint64_t{minor} << slopeBits) + major - 1) / major);
    const auto along = static_cast<std::uint32_t>(majorStep);
    Lanes position = Lanes{0, 1, 2, 3} * slope + slopeHalf;
    Lanes index = Lanes{0, 1, 2, 3} * along + first;
    const Lanes positionAdvance = Lanes{} + laneCount * slope;
    const Lanes indexAdvance = Lanes{} + laneCount * along;
    constexpr auto across = static_cast<std::uint32_t>(minorStep);
    const std::uint32_t count = major + 1;
    for (std::uint32_t group = count / laneCount; group > 0; --group) {
        const Lanes at = index + (position >> slopeBits) * across;
        pixels[at[0]] = colour;
        pixels[at[1]] = colour;
        pixels[at[2]] = colour;
        pixels[at[3]] = colour;
        position += positionAdvance;
        index += indexAdvance;
    }
    const Lanes at = index + (position >> slopeBits) * across;
    for (std::uint32_t lane = 0; lane < count % laneCount; ++lane) pixels[at[lane]] = colour;
}

void rasteriseLine(GraphicsScreen& screen, int x1, int y1, int x2, int y2, ColourIndex colour) {
    const int dx = x2 - x1, dy = y2 - y1;
    ColourIndex* const pixels = screen.pixels.data();
    const auto first = static_cast<std::uint32_t>(y1 * screenWidth + x1);
    if (dx == 0 && dy == 0) {
        pixels[first] = colour;
        return;
    }
    const auto columns = static_cast<std::uint32_t>(std::abs(dx)), rows = static_cast<std::uint32_t>(std::abs(dy));
    if (columns > rows) {
        const std::int32_t majorStep = dx < 0 ? -1 : 1;
        if (dy < 0) rasteriseSteps<-screenWidth>(pixels, first, majorStep, columns, rows, colour);
        else rasteriseSteps<screenWidth>(pixels, first, majorStep, columns, rows, colour);
    } else {
        const std::int32_t majorStep = dy < 0 ? -screenWidth : screenWidth;
        if (dx < 0) rasteriseSteps<-1>(pixels, first, majorStep, rows, columns, colour);
        else rasteriseSteps<1>(pixels, first, majorStep, rows, columns, colour);
    }
}

// Rounding the far edge (639.5 and 479.5 round to the even 640 and 480) can
// step one past the screen: keep clipped ends on it.
int clampColumn(double column) {
    return static_cast<int>(std::clamp<std::int64_t>(roundPixel(column), 0, lastColumn));
}
int clampRow(double row) {
    return static_cast<int>(std::clamp<std::int64_t>(roundPixel(row), 0, lastRow));
}

void drawGlyph(GraphicsScreen& screen, int row, int column, char character) {
    const int code = static_cast<unsigned char>(character);
    const bool known = code >= font8x16.firstCharacter && code < font8x16.firstCharacter + font8x16.glyphCount;
    const int glyph = (known ? code : unknownCharacter) - font8x16.firstCharacter;
    const std::uint8_t* rows = font8x16.data + glyph * font8x16.height;
    const int top = (row - 1) * glyphHeight;
    const int left = (column - 1) * glyphWidth;
    for (int y = 0; y < glyphHeight; ++y) {
        for (int x = 0; x < glyphWidth; ++x) {
            const bool ink = (rows[y] >> (glyphWidth - 1 - x)) & 1u;
            putPixel(screen, left + x, top + y, ink ? screen.textColour : Colour::black);
        }
    }
    screen.textCells[static_cast<std::size_t>((row - 1) * textColumns + (column - 1))] =
        TextCell{known ? character : unknownCharacter, screen.textColour};
    widenInk(screen, left, top, left + glyphWidth, top + glyphHeight);
}

// A recording starts on pixels of this value, which no colour of the palette
// has, so that every pixel the recorded calls set stands out.
constexpr ColourIndex notDrawn = 0xFF;
static_assert(notDrawn >= Colour::count);
}  // namespace

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return PixelRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

void openGraphicsScreen(GraphicsScreen& screen) {
    const std::uint64_t revision = screen.revision;
    screen = GraphicsScreen{};
    screen.revision = revision + 1;
}

void setLogicalWindow(GraphicsScreen& screen, float x1, float y1, float x2, float y2) {
    screen.windowLeft = std::min(x1, x2);
    screen.windowRight = std::max(x1, x2);
    screen.windowBottom = std::min(y1, y2);
    screen.windowTop = std::max(y1, y2);
}

// The mapping as written, step by step in single precision, so that every
// build and every machine puts a point on the same pixel. Only a coordinate
// far beyond the screen can overflow a step; it is then mapped in double,
// where it can only decide where a clipped line leaves the screen.
double windowToColumn(const GraphicsScreen& screen, float x) {
    const float column = ((x - screen.windowLeft) * lastColumnUnits) / (screen.windowRight - screen.windowLeft);
    if (std::isfinite(column) || !std::isfinite(x)) return column;
    return (double{x} - screen.windowLeft) * lastColumn / (double{screen.windowRight} - screen.windowLeft);
}

double windowToRow(const GraphicsScreen& screen, float y) {
    const float row = ((screen.windowTop - y) * lastRowUnits) / (screen.windowTop - screen.windowBottom);
    if (std::isfinite(row) || !std::isfinite(y)) return row;
    return (double{screen.windowTop} - y) * lastRow / (double{screen.windowTop} - screen.windowBottom);
}

void clearScreen(GraphicsScreen& screen) {
    // Only the rows drawn since the last clear can hold anything but black.
    // They are blackened whole, as one block: shorter pieces of rows would
    // each have to be read into the cache before being written.
    const PixelRect& ink = screen.ink;
    if (!isEmpty(ink))
        std::memset(screen.pixels.data() + static_cast<std::ptrdiff_t>(ink.top) * screenWidth, Colour::black,
                    static_cast<std::size_t>(ink.bottom - ink.top) * screenWidth);
    screen.ink = PixelRect{};
    // The blank text grid is copied whole rather than filled cell by cell.
    static constexpr std::array<TextCell, textColumns * textRows> blankText{};
    static_assert(std::is_trivially_copyable_v<TextCell>);
    std::memcpy(screen.textCells.data(), blankText.data(), sizeof blankText);
    screen.graphicsDrawn = false;
    ++screen.revision;
    screen.textRow = 1;
    screen.textColumn = 1;
}

void plotPoint(GraphicsScreen& screen, float x, float y, ColourIndex colour) {
    screen.graphicsDrawn = true;
    ++screen.revision;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const double column = windowToColumn(screen, x), row = windowToRow(screen, y);
    // Written so that a NaN (a window of no width or height) fails too.
    const bool near = column >= -pixelHalf && column <= lastColumn + pixelHalf && row >= -pixelHalf &&
                      row <= lastRow + pixelHalf;
    if (!near) return;
    const std::int64_t pixelColumn = roundPixel(column), pixelRow = roundPixel(row);
    if (!onScreen(pixelColumn, pixelRow)) return;
    putPixel(screen, pixelColumn, pixelRow, colour);
    const auto c = static_cast<int>(pixelColumn), r = static_cast<int>(pixelRow);
    widenInk(screen, c, r, c + 1, r + 1);
}

void plotPoints(GraphicsScreen& screen, std::span<const float> xs, std::span<const float> ys, ColourIndex colour) {
    const std::size_t count = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < count; ++i) plotPoint(screen, xs[i], ys[i], colour);
}

GridPoint mapToGrid(const GraphicsScreen& screen, float x, float y) {
    return GridPoint{windowToColumn(screen, x), windowToRow(screen, y)};
}

void drawLine(GraphicsScreen& screen, float x1, float y1, float x2, float y2, ColourIndex colour) {
    drawGridLine(screen, mapToGrid(screen, x1, y1), mapToGrid(screen, x2, y2), colour);
}

void drawGridLine(GraphicsScreen& screen, GridPoint from, GridPoint to, ColourIndex colour) {
    screen.graphicsDrawn = true;
    ++screen.revision;
    // A coordinate that is not finite maps to one that is not, and so does
    // any point of a window of no width or height.
    if (!std::isfinite(from.column + from.row + to.column + to.row)) return;
    if (!clipToScreen(from.column, from.row, to.column, to.row)) return;
    const int x1 = clampColumn(from.column), y1 = clampRow(from.row);
    const int x2 = clampColumn(to.column), y2 = clampRow(to.row);
    rasteriseLine(screen, x1, y1, x2, y2, colour);
    // Every pixel of the line lies within the box of its two ends.
    widenInk(screen, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
}

void drawCircle(GraphicsScreen& screen, float x, float y, float radius, ColourIndex colour) {
    screen.graphicsDrawn = true;
    ++screen.revision;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
    const double pixelRadius =
        std::nearbyint((std::fabs(radius) * lastColumnUnits) / (screen.windowRight - screen.windowLeft));
    const double centreColumn = std::nearbyint(windowToColumn(screen, x));
    const double centreRow = std::nearbyint(windowToRow(screen, y));
    if (!(pixelRadius <= static_cast<double>(largestCircleRadius)) || !std::isfinite(centreColumn + centreRow)) return;
    // A circle wholly off the screen would be walked for nothing.
    if (centreColumn + pixelRadius < 0 || centreColumn - pixelRadius > lastColumn || centreRow + pixelRadius < 0 ||
        centreRow - pixelRadius > lastRow)
        return;
    const auto cx = static_cast<std::int64_t>(centreColumn), cy = static_cast<std::int64_t>(centreRow);
    const auto r = static_cast<std::int64_t>(pixelRadius);
    widenInk(screen, static_cast<int>(std::max<std::int64_t>(cx - r, 0)),
             static_cast<int>(std::max<std::int64_t>(cy - r, 0)),
             static_cast<int>(std::min<std::int64_t>(cx + r, lastColumn) + 1),
             static_cast<int>(std::min<std::int64_t>(cy + r, lastRow) + 1));
    // Midpoint circle: one octant walked, eight symmetric points plotted.
    std::int64_t dx = static_cast<std::int64_t>(pixelRadius), dy = 0;
    std::int64_t error = 1 - dx;
    while (dx >= dy) {
        plotIfOnScreen(screen, cx + dx, cy + dy, colour);
        plotIfOnScreen(screen, cx - dx, cy + dy, colour);
        plotIfOnScreen(screen, cx + dx, cy - dy, colour);
        plotIfOnScreen(screen, cx - dx, cy - dy, colour);
        plotIfOnScreen(screen, cx + dy, cy + dx, colour);
        plotIfOnScreen(screen, cx - dy, cy + dx, colour);
        plotIfOnScreen(screen, cx + dy, cy - dx, colour);
        plotIfOnScreen(screen, cx - dy, cy - dx, colour);
        ++dy;
        if (error < 0) {
            error += 2 * dy + 1;
        } else {
            --dx;
            error += 2 * (dy - dx) + 1;
        }
    }
}

void fillScreen(GraphicsScreen& screen, ColourIndex colour) {
    screen.pixels.fill(colour);
    screen.ink = colour == Colour::black ? PixelRect{} : wholeScreen;
    ++screen.revision;
}

bool stampIsCurrent(const GraphicsScreen& screen, const PixelStamp& stamp, std::span<const float> key) {
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return stamp.recorded && stamp.key.size() == key.size() &&
           std::equal(key.begin(), key.end(), stamp.key.begin(), same) && same(stamp.windowLeft, screen.windowLeft) &&
           same(stamp.windowRight, screen.windowRight) && same(stamp.windowBottom, screen.windowBottom) &&
           same(stamp.windowTop, screen.windowTop);
}

std::unique_ptr<GraphicsScreen> startRecording(const GraphicsScreen& screen) {
    auto scratch = std::make_unique<GraphicsScreen>();
    scratch->pixels.fill(notDrawn);
    scratch->windowLeft = screen.windowLeft;
    scratch->windowRight = screen.windowRight;
    scratch->windowBottom = screen.windowBottom;
    scratch->windowTop = screen.windowTop;
    return scratch;
}

void finishRecording(const GraphicsScreen& scratch, PixelStamp& stamp, std::span<const float> key) {
    stamp.key.assign(key.begin(), key.end());
    stamp.windowLeft = scratch.windowLeft;
    stamp.windowRight = scratch.windowRight;
    stamp.windowBottom = scratch.windowBottom;
    stamp.windowTop = scratch.windowTop;
    stamp.indices.clear();
    stamp.colours.clear();
    stamp.ink = scratch.ink;
    for (int row = scratch.ink.top; row < scratch.ink.bottom; ++row)
        for (int column = scratch.ink.left; column < scratch.ink.right; ++column) {
            const auto index = static_cast<std::uint32_t>(row * screenWidth + column);
            if (scratch.pixels[index] == notDrawn) continue;
            stamp.indices.push_back(index);
            stamp.colours.push_back(scratch.pixels[index]);
        }
    stamp.recorded = true;
}

void applyStamp(GraphicsScreen& screen, const PixelStamp& stamp) {
    ColourIndex* const pixels = screen.pixels.data();
    for (std::size_t i = 0; i < stamp.indices.size(); ++i) pixels[stamp.indices[i]] = stamp.colours[i];
    screen.ink = unite(screen.ink, stamp.ink);
    screen.graphicsDrawn = true;
    ++screen.revision;
}

void setTextColour(GraphicsScreen& screen, ColourIndex colour) {
    screen.textColour = static_cast<ColourIndex>(colour % Colour::count);
}

void setTextPosition(GraphicsScreen& screen, int row, int column) {
    screen.textRow = row;
    screen.textColumn = column;
}

void printText(GraphicsScreen& screen, std::string_view text) {
    ++screen.revision;
    // Characters that fall outside the 80x30 grid are not drawn.
    for (const char character : text) {
        if (screen.textRow >= 1 && screen.textRow <= textRows && screen.textColumn >= 1 &&
            screen.textColumn <= textColumns)
            drawGlyph(screen, screen.textRow, screen.textColumn, character);
        ++screen.textColumn;
    }
}

void printLine(GraphicsScreen& screen, std::string_view text) {
    printText(screen, text);
    ++screen.textRow;
    screen.textColumn = 1;
}
