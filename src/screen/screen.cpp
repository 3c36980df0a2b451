// The graphics screen: every primitive works in window coordinates, maps them
// onto the pixel grid, clips at the screen edge and then rasterises with
// integers only.
#include "screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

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
// major axis and B along the minor one (B <= A), Bresenham's error walk
// (doubled deltas, starting at 2B - A, stepping aside when it is >= 0) puts
// pixel i at floor((2Bi + A) / 2A) along the minor axis. That closed form
// lets four pixels i, i+1, i+2, i+3 be worked out side by side, each lane
// jumping four pixels at a time with its own remainder: the same pixels,
// without the walk's one-pixel-at-a-time dependency or a branch per pixel.
using Lanes = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));
constexpr int laneCount = 4;

void rasteriseLine(GraphicsScreen& screen, int x1, int y1, int x2, int y2, ColourIndex colour) {
    const int dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int major = xMajor ? std::abs(dx) : std::abs(dy);
    const int minor = xMajor ? std::abs(dy) : std::abs(dx);
    const std::int32_t stepX = dx < 0 ? -1 : 1;
    const std::int32_t stepY = dy < 0 ? -screenWidth : screenWidth;
    const std::int32_t majorStep = xMajor ? stepX : stepY;
    const std::int32_t minorStep = xMajor ? stepY : stepX;
    ColourIndex* const start = screen.pixels.data() + static_cast<std::ptrdiff_t>(y1) * screenWidth + x1;
    if (major == 0) {
        *start = colour;
        return;
    }
    // Pixel i: numerator 2Bi + A over the denominator 2A; each lane keeps
    // its remainder less the denominator, so that a carry is a sign change.
    const std::int32_t denominator = 2 * major;
    Lanes offset{}, excess{};
    std::int32_t remainder = major, aside = 0;
    for (int lane = 0; lane < laneCount; ++lane) {
        offset[lane] = lane * majorStep + aside * minorStep;
        excess[lane] = remainder - denominator;
        remainder += 2 * minor;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++aside;
        }
    }
    // Four pixels on: the numerator grows by 8B = jump * 2A + carry.
    const std::int32_t jump = 4 * minor / major;
    const std::int32_t carry = 8 * minor - jump * denominator;
    const Lanes advance = Lanes{} + (laneCount * majorStep + jump * minorStep);
    const Lanes minorSteps = Lanes{} + minorStep;
    const Lanes denominators = Lanes{} + denominator;
    const Lanes carries = Lanes{} + carry;
    const Lanes zero{};
    const int pixels = major + 1;
    for (int group = pixels / laneCount; group > 0; --group) {
        start[offset[0]] = colour;
        start[offset[1]] = colour;
        start[offset[2]] = colour;
        start[offset[3]] = colour;
        excess += carries;
        const Lanes stepped = excess >= zero;  // all ones where a lane steps aside once more
        excess -= denominators & stepped;
        offset += advance + (minorSteps & stepped);
    }
    for (int lane = 0; lane < pixels % laneCount; ++lane) start[offset[lane]] = colour;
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
}
}  // namespace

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
    // The blank text grid is copied whole rather than filled cell by cell.
    static constexpr std::array<TextCell, textColumns * textRows> blankText{};
    screen.pixels.fill(Colour::black);
    screen.textCells = blankText;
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
    plotIfOnScreen(screen, roundPixel(column), roundPixel(row), colour);
}

void plotPoints(GraphicsScreen& screen, std::span<const float> xs, std::span<const float> ys, ColourIndex colour) {
    const std::size_t count = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < count; ++i) plotPoint(screen, xs[i], ys[i], colour);
}

void drawLine(GraphicsScreen& screen, float x1, float y1, float x2, float y2, ColourIndex colour) {
    screen.graphicsDrawn = true;
    ++screen.revision;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    double c1 = windowToColumn(screen, x1), r1 = windowToRow(screen, y1);
    double c2 = windowToColumn(screen, x2), r2 = windowToRow(screen, y2);
    if (!std::isfinite(c1 + r1 + c2 + r2)) return;  // a window of no width or height
    if (!clipToScreen(c1, r1, c2, r2)) return;
    rasteriseLine(screen, clampColumn(c1), clampRow(r1), clampColumn(c2), clampRow(r2), colour);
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
