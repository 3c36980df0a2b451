// The graphics screen: the logical window's mapping, lines, dots and circles
// at and past the screen edges, and the text grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "screen/font8x16.h"
#include "screen/screen.h"

namespace {
constexpr ColourIndex marker = Colour::white;
constexpr ColourIndex ink = Colour::yellow;

GraphicsScreen windowScreen() {
    GraphicsScreen screen;
    openGraphicsScreen(screen);
    setLogicalWindow(screen, -320, 240, 320, -240);
    screen.pixels.fill(marker);
    return screen;
}

using Pixel = std::pair<int, int>;  // column, row

std::set<Pixel> pixelsOf(const GraphicsScreen& screen, ColourIndex colour) {
    std::set<Pixel> found;
    for (int row = 0; row < screenHeight; ++row)
        for (int column = 0; column < screenWidth; ++column)
            if (pixelAt(screen, column, row) == colour) found.insert({column, row});
    return found;
}

// Every pixel is either the marker or the drawn colour; returns the drawn.
std::set<Pixel> drawnPixels(const GraphicsScreen& screen) {
    std::set<Pixel> drawn;
    for (int row = 0; row < screenHeight; ++row)
        for (int column = 0; column < screenWidth; ++column) {
            const ColourIndex c = pixelAt(screen, column, row);
            EXPECT_TRUE(c == marker || c == ink) << column << "," << row;
            if (c == ink) drawn.insert({column, row});
        }
    return drawn;
}

TEST(LogicalWindow, MapsCornersCentreAndSortsItsCorners) {
    struct Case {
        float x, y;
        int column, row;
    };
    const Case cases[] = {
        {-320, 240, 0, 0}, {320, -240, 639, 479}, {0, 0, 320, 240},  // 319.5 and 239.5 round to even
        {-319.5f, 0, 0, 240}, {100, 50, 419, 190}, {1, 1, 320, 239},
    };
    for (const bool swapped : {false, true}) {
        GraphicsScreen screen;
        openGraphicsScreen(screen);
        if (swapped) setLogicalWindow(screen, 320, -240, -320, 240);
        else setLogicalWindow(screen, -320, 240, 320, -240);
        for (const Case& c : cases) {
            screen.pixels.fill(marker);
            plotPoint(screen, c.x, c.y, ink);
            EXPECT_EQ(pixelsOf(screen, ink), (std::set<Pixel>{{c.column, c.row}})) << c.x << "," << c.y;
        }
    }
}

TEST(PlotPoint, OffScreenDrawsNothing) {
    GraphicsScreen screen = windowScreen();
    for (const auto& [x, y] : std::initializer_list<std::pair<float, float>>{
             {-321, 0}, {321, 0}, {0, 241}, {0, -241}, {1e30f, 0}, {NAN, 0}, {INFINITY, 1}})
        plotPoint(screen, x, y, ink);
    EXPECT_TRUE(pixelsOf(screen, ink).empty());
}

TEST(DrawLine, AxisLinesAreSolidAndExact) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, -100, 0, 100, 0, ink);
    std::set<Pixel> expected;
    for (int column = 220; column <= 419; ++column) expected.insert({column, 240});
    EXPECT_EQ(drawnPixels(screen), expected);
}

TEST(DrawLine, ZeroLengthIsOnePixel) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, 5, 5, 5, 5, ink);
    EXPECT_EQ(drawnPixels(screen).size(), 1u);
}

TEST(DrawLine, LinesJoinWhereOneEndsAndTheNextStarts) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, -50, -30, 0, 0, ink);
    drawLine(screen, 0, 0, 70, 20, ink);
    const std::set<Pixel> drawn = drawnPixels(screen);
    EXPECT_TRUE(drawn.count({320, 240}));
    // Every drawn pixel touches another one: no gap anywhere.
    for (const auto& [c, r] : drawn) {
        bool touches = false;
        for (int dc = -1; dc <= 1; ++dc)
            for (int dr = -1; dr <= 1; ++dr)
                if ((dc || dr) && drawn.count({c + dc, r + dr})) touches = true;
        EXPECT_TRUE(touches) << c << "," << r;
    }
}

struct ClipCase {
    const char* description;
    float x1, y1, x2, y2;
};

// Lines past the edges: what is drawn is exactly the on-screen part, one
// pixel per step along the major axis, near the ideal line, never wrapped.
TEST(DrawLine, ClipsAtEveryEdgeWithoutWrapping) {
    const ClipCase cases[] = {
        {"through left and right edges", -1000, 10, 1000, -10},
        {"through top and bottom", 5, 900, -5, -900},
        {"corner to corner beyond the screen", -700, -500, 700, 500},
        {"from the centre off the right edge", 0, 0, 5000, 37},
        {"from off-screen into the centre", -4000, 3000, 0, 0},
        {"steep past the bottom", 100, 0, 90, -10000},
        {"huge coordinates", -1e30f, -1e30f, 1e30f, 1e30f},
    };
    for (const ClipCase& c : cases) {
        GraphicsScreen screen = windowScreen();
        drawLine(screen, c.x1, c.y1, c.x2, c.y2, ink);
        const std::set<Pixel> drawn = drawnPixels(screen);
        ASSERT_FALSE(drawn.empty()) << c.description;
        const double c1 = windowToColumn(screen, c.x1), r1 = windowToRow(screen, c.y1);
        const double c2 = windowToColumn(screen, c.x2), r2 = windowToRow(screen, c.y2);
        const double length = std::hypot(c2 - c1, r2 - r1);
        for (const auto& [column, row] : drawn) {
            const double distance = std::fabs((c2 - c1) * (r1 - row) - (c1 - column) * (r2 - r1)) / length;
            EXPECT_LE(distance, 1.5) << c.description << " at " << column << "," << row;
        }
        // Solid: consecutive pixels along the major axis, none missing.
        const bool xMajor = std::fabs(c2 - c1) >= std::fabs(r2 - r1);
        std::set<int> majors;
        for (const auto& [column, row] : drawn) majors.insert(xMajor ? column : row);
        EXPECT_EQ(static_cast<int>(majors.size()), *majors.rbegin() - *majors.begin() + 1) << c.description;
        EXPECT_EQ(majors.size(), drawn.size()) << c.description;
    }
}

TEST(DrawLine, WhollyOffScreenDrawsNothing) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, -400, -300, -330, 300, ink);  // left of the screen
    drawLine(screen, -1000, 250, 1000, 260, ink);  // above it
    drawLine(screen, 330, 0, 1e9f, 0, ink);
    EXPECT_TRUE(pixelsOf(screen, ink).empty());
}

// Bresenham's walk one pixel at a time, as the textbook gives it: the lines
// are drawn side by side in lanes and must land on exactly these pixels.
std::set<Pixel> walkedLine(int x1, int y1, int x2, int y2) {
    std::set<Pixel> pixels;
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    int x = x1, y = y1;
    if (dx > dy) {
        for (int d = 2 * dy - dx, i = 0; i <= dx; ++i, x += sx, d += 2 * dy) {
            pixels.insert({x, y});
            if (d >= 0) y += sy, d -= 2 * dx;
        }
    } else {
        for (int d = 2 * dx - dy, i = 0; i <= dy; ++i, y += sy, d += 2 * dx) {
            pixels.insert({x, y});
            if (d >= 0) x += sx, d -= 2 * dy;
        }
    }
    return pixels;
}

TEST(DrawLine, LandsOnTheWalkedPixelsInEveryDirection) {
    // The window maps x to the column and 479 - y to the row exactly.
    GraphicsScreen screen;
    openGraphicsScreen(screen);
    setLogicalWindow(screen, 0, screenHeight - 1, screenWidth - 1, 0);
    std::vector<std::array<int, 4>> lines = {
        {0, 0, 639, 479}, {639, 0, 0, 479}, {10, 10, 10, 10}, {5, 5, 6, 5}, {5, 5, 5, 6},
        {100, 100, 107, 103}, {100, 100, 103, 107}, {100, 100, 93, 97}, {300, 200, 301, 202},
        {0, 240, 639, 240}, {320, 0, 320, 479}, {50, 50, 150, 150}, {150, 50, 50, 150},
    };
    // Every length up to twelve pixels (the lanes' remainders) and slopes
    // with ties, in all eight octants; then a spread of longer ones.
    for (int length = 1; length <= 12; ++length)
        for (int side = 0; side <= length; ++side)
            for (const auto& [sx, sy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
                lines.push_back({320, 240, 320 + sx * length, 240 + sy * side});
                lines.push_back({320, 240, 320 + sx * side, 240 + sy * length});
            }
    unsigned seed = 12345;
    const auto next = [&seed](int limit) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(limit));
    };
    for (int i = 0; i < 2000; ++i)
        lines.push_back({next(screenWidth), next(screenHeight), next(screenWidth), next(screenHeight)});
    for (const auto& [x1, y1, x2, y2] : lines) {
        screen.pixels.fill(marker);
        drawLine(screen, static_cast<float>(x1), static_cast<float>(screenHeight - 1 - y1), static_cast<float>(x2),
                 static_cast<float>(screenHeight - 1 - y2), ink);
        ASSERT_EQ(pixelsOf(screen, ink), walkedLine(x1, y1, x2, y2)) << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

// plotPoints shares its divisions among the points and divides exactly only
// near a half-way point; it must put every point where plotPoint does,
// half-way points and the screen's edges above all.
TEST(PlotPoints, SameAsPlotPointOneByOne) {
    struct Window {
        float x1, y1, x2, y2;
    };
    const Window windows[] = {{-320, 240, 320, -240}, {-319.5f, 239.25f, 319.75f, -240.5f}, {0, 3, 7, 0},
                              {-1e-3f, 1e-3f, 1e-3f, -1e-3f}, {-1e30f, 1e30f, 1e30f, -1e30f}, {5, 5, 5, 5}};
    for (const Window& window : windows) {
        GraphicsScreen one, many;
        openGraphicsScreen(one);
        setLogicalWindow(one, window.x1, window.y1, window.x2, window.y2);
        std::vector<float> xs, ys;
        // Points that fall exactly half-way between pixels and at the edges
        // (with their neighbouring floats), then a spread across and past
        // the screen.
        for (const double column : {-0.5, 0.5, 1.5, 318.5, 319.5, 638.5, 639.5, -0.75, 639.75, 320.0}) {
            const double x = one.windowLeft + column * (double{one.windowRight} - one.windowLeft) / (screenWidth - 1);
            const double y = one.windowTop - column * 0.75 * (double{one.windowTop} - one.windowBottom) / (screenHeight - 1);
            for (const float fx : {std::nextafter(static_cast<float>(x), -INFINITY), static_cast<float>(x),
                                   std::nextafter(static_cast<float>(x), INFINITY)})
                for (const float fy : {std::nextafter(static_cast<float>(y), -INFINITY), static_cast<float>(y),
                                       std::nextafter(static_cast<float>(y), INFINITY)}) {
                    xs.push_back(fx);
                    ys.push_back(fy);
                }
        }
        for (int i = -400; i <= 400; ++i) {
            xs.push_back(one.windowLeft + (one.windowRight - one.windowLeft) * (static_cast<float>(i) / 700.0f + 0.5f));
            ys.push_back(one.windowBottom + (one.windowTop - one.windowBottom) * (static_cast<float>(i * 7 % 801) / 700.0f));
        }
        xs.insert(xs.end(), {NAN, 0.0f, INFINITY, 1e38f});
        ys.insert(ys.end(), {0.0f, -INFINITY, 0.0f, -1e38f});
        many = one;
        for (std::size_t i = 0; i < xs.size(); ++i) plotPoint(one, xs[i], ys[i], static_cast<ColourIndex>(1 + i % 15));
        // One at a time, so that a later point's colour shows whether the
        // order was kept.
        for (std::size_t i = 0; i < xs.size(); ++i)
            plotPoints(many, std::span(xs).subspan(i, 1), std::span(ys).subspan(i, 1), static_cast<ColourIndex>(1 + i % 15));
        EXPECT_TRUE(one.pixels == many.pixels) << window.x1 << "," << window.y1 << " " << window.x2 << "," << window.y2;
        // All at once, in one colour.
        GraphicsScreen single = one, batch = one;
        single.pixels.fill(Colour::black);
        batch.pixels.fill(Colour::black);
        for (std::size_t i = 0; i < xs.size(); ++i) plotPoint(single, xs[i], ys[i], ink);
        plotPoints(batch, xs, ys, ink);
        EXPECT_TRUE(single.pixels == batch.pixels) << window.x1 << "," << window.y1;
        EXPECT_TRUE(batch.graphicsDrawn);
    }
}

TEST(DrawCircle, RadiusTwoAroundTheCentre) {
    GraphicsScreen screen = windowScreen();
    drawCircle(screen, 0, 0, 2, ink);
    const std::set<Pixel> expected = {{322, 240}, {318, 240}, {320, 242}, {320, 238}, {322, 241}, {322, 239},
                                      {318, 241}, {318, 239}, {321, 242}, {319, 242}, {321, 238}, {319, 238}};
    EXPECT_EQ(drawnPixels(screen), expected);
}

TEST(DrawCircle, ClippedAtTheEdgesAndSymmetric) {
    GraphicsScreen screen = windowScreen();
    drawCircle(screen, -320, 240, 50, ink);  // centre on the top-left pixel
    const std::set<Pixel> drawn = drawnPixels(screen);
    ASSERT_FALSE(drawn.empty());
    for (const auto& [c, r] : drawn) EXPECT_NEAR(std::hypot(c, r), 50, 1.0) << c << "," << r;
    EXPECT_TRUE(drawn.count({50, 0}) && drawn.count({0, 50}));
    GraphicsScreen far = windowScreen();
    drawCircle(far, 5000, 5000, 10, ink);
    drawCircle(far, 0, 0, 1e30f, ink);
    EXPECT_TRUE(pixelsOf(far, ink).empty());
}

TEST(Text, GlyphCellsArePaintedWholeAndColourZeroErases) {
    GraphicsScreen screen = windowScreen();
    setTextColour(screen, Colour::lightGreen);
    setTextPosition(screen, 2, 3);
    printText(screen, "Ab");
    EXPECT_EQ(screen.textRow, 2);
    EXPECT_EQ(screen.textColumn, 5);
    // The two cells hold only the ink colour and black; the rest is untouched.
    int inkPixels = 0;
    for (int row = 0; row < screenHeight; ++row)
        for (int column = 0; column < screenWidth; ++column) {
            const bool inCells = row >= 16 && row < 32 && column >= 16 && column < 32;
            const ColourIndex c = pixelAt(screen, column, row);
            if (!inCells) EXPECT_EQ(c, marker);
            else EXPECT_TRUE(c == Colour::lightGreen || c == Colour::black);
            inkPixels += c == Colour::lightGreen;
        }
    EXPECT_GT(inkPixels, 20);
    // The glyph is the font's.
    const std::uint8_t* glyphA = font8x16.data + ('A' - font8x16.firstCharacter) * font8x16.height;
    for (int y = 0; y < glyphHeight; ++y)
        for (int x = 0; x < glyphWidth; ++x)
            EXPECT_EQ(pixelAt(screen, 16 + x, 16 + y) == Colour::lightGreen, ((glyphA[y] >> (7 - x)) & 1) != 0);

    setTextColour(screen, Colour::black);
    setTextPosition(screen, 2, 3);
    printLine(screen, "Ab");
    EXPECT_EQ(pixelsOf(screen, Colour::lightGreen).size(), 0u);
    EXPECT_EQ(screen.textRow, 3);
    EXPECT_EQ(screen.textColumn, 1);
}

TEST(Text, TextPastTheGridIsNotDrawnAndClearResetsTheCursor) {
    GraphicsScreen screen = windowScreen();
    setTextColour(screen, ink);
    setTextPosition(screen, 30, 79);
    printLine(screen, "xyz");
    printLine(screen, "below the last row");
    for (const auto& [column, row] : pixelsOf(screen, ink)) EXPECT_GE(column, 78 * 8);
    EXPECT_EQ(screen.textCells[29 * 80 + 79].character, 'y');
    clearScreen(screen);
    EXPECT_EQ(screen.textRow, 1);
    EXPECT_EQ(screen.textColumn, 1);
    EXPECT_EQ(pixelsOf(screen, Colour::black).size(), static_cast<std::size_t>(screenWidth * screenHeight));
}
}  // namespace
