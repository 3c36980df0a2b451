// The graphics screen: the logical window's mapping, lines, dots and circles
// at and past the screen edges, and the text grid.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "platform/font8x16.h"
#include "platform/screen.h"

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
    EXPECT_EQ(screen.currentX, 100.0f);
    EXPECT_EQ(screen.currentY, 0.0f);
}

TEST(DrawLine, ZeroLengthIsOnePixel) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, 5, 5, 5, 5, ink);
    EXPECT_EQ(drawnPixels(screen).size(), 1u);
}

TEST(DrawLine, LinesJoinAtTheCurrentPoint) {
    GraphicsScreen screen = windowScreen();
    drawLine(screen, -50, -30, 0, 0, ink);
    drawLine(screen, screen.currentX, screen.currentY, 70, 20, ink);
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
