// The graphics screen: the logical window's mapping, lines, dots and circles
// at and past the screen edges, and the text grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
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
    fillScreen(screen, marker);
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
            fillScreen(screen, marker);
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
        fillScreen(screen, marker);
        drawLine(screen, static_cast<float>(x1), static_cast<float>(screenHeight - 1 - y1), static_cast<float>(x2),
                 static_cast<float>(screenHeight - 1 - y2), ink);
        ASSERT_EQ(pixelsOf(screen, ink), walkedLine(x1, y1, x2, y2)) << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

// Every slope a line on the screen can have, from two opposite corners (so
// that both signs of both steps are taken): the pixels are worked out from
// a fixed-point slope, which must give the walk's pixels for every one.
TEST(DrawLine, EverySlopeOnTheScreenLandsOnTheWalkedPixels) {
    auto screen = std::make_unique<GraphicsScreen>();
    openGraphicsScreen(*screen);
    setLogicalWindow(*screen, 0, screenHeight - 1, screenWidth - 1, 0);
    fillScreen(*screen, marker);
    struct Corner {
        int column, row, stepColumn, stepRow;
    };
    for (const Corner corner : {Corner{0, 0, 1, 1}, Corner{screenWidth - 1, screenHeight - 1, -1, -1}}) {
        for (int columns = 0; columns < screenWidth; ++columns) {
            for (int rows = 0; rows < screenHeight; ++rows) {
                const int x1 = corner.column, y1 = corner.row;
                const int x2 = x1 + corner.stepColumn * columns, y2 = y1 + corner.stepRow * rows;
                drawLine(*screen, static_cast<float>(x1), static_cast<float>(screenHeight - 1 - y1),
                         static_cast<float>(x2), static_cast<float>(screenHeight - 1 - y2), ink);
                // Each walked pixel must be drawn; putting the marker back
                // leaves the screen as it was unless a pixel was drawn that
                // the walk does not take.
                const int major = std::max(columns, rows);
                const bool xMajor = columns > rows;
                const int minor = xMajor ? rows : columns;
                for (int i = 0, error = 2 * minor - major, aside = 0; i <= major; ++i, error += 2 * minor) {
                    const int x = x1 + corner.stepColumn * (xMajor ? i : aside);
                    const int y = y1 + corner.stepRow * (xMajor ? aside : i);
                    ColourIndex& pixel = screen->pixels[static_cast<std::size_t>(y * screenWidth + x)];
                    ASSERT_EQ(pixel, ink) << x1 << "," << y1 << " to " << x2 << "," << y2 << " at " << i;
                    pixel = marker;
                    if (error >= 0) ++aside, error -= 2 * major;
                }
            }
            const auto strays = std::count(screen->pixels.begin(), screen->pixels.end(), ink);
            ASSERT_EQ(strays, 0) << "lines of " << columns << " columns from " << corner.column << "," << corner.row;
        }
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
        fillScreen(single, Colour::black);
        fillScreen(batch, Colour::black);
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
// The ink rectangle: every pixel a drawing call sets lies inside it, it is
// the box of what was drawn for everything but text (whose cells are
// painted whole), and the clear leaves the whole screen black and the
// rectangle empty.
TEST(Ink, BoundsWhatWasDrawnAndTheClearBlackensIt) {
    struct Case {
        const char* description;
        std::function<void(GraphicsScreen&)> draw;
        bool tight;
    };
    const Case cases[] = {
        {"nothing", [](GraphicsScreen&) {}, true},
        {"one dot", [](GraphicsScreen& s) { plotPoint(s, 10, -20, ink); }, true},
        {"dots at opposite corners", [](GraphicsScreen& s) {
             plotPoint(s, -320, 240, ink);
             plotPoint(s, 320, -240, ink);
         }, true},
        {"a dot off the screen", [](GraphicsScreen& s) { plotPoint(s, 400, 0, ink); }, true},
        {"a line inside", [](GraphicsScreen& s) { drawLine(s, -50, 30, 70, -20, ink); }, true},
        {"a line through the left and right edges", [](GraphicsScreen& s) { drawLine(s, -1000, 10, 1000, -10, ink); }, true},
        {"a steep line past the bottom", [](GraphicsScreen& s) { drawLine(s, 100, 0, 90, -10000, ink); }, true},
        {"huge coordinates", [](GraphicsScreen& s) { drawLine(s, -1e30f, -1e30f, 1e30f, 1e30f, ink); }, true},
        {"a line wholly off the screen", [](GraphicsScreen& s) { drawLine(s, -400, -300, -330, 300, ink); }, true},
        {"a circle", [](GraphicsScreen& s) { drawCircle(s, 0, 0, 2, ink); }, true},
        {"a circle on the top-left corner", [](GraphicsScreen& s) { drawCircle(s, -320, 240, 50, ink); }, true},
        {"a circle round the screen", [](GraphicsScreen& s) { drawCircle(s, 0, 0, 500, ink); }, false},
        {"text in the last cells", [](GraphicsScreen& s) {
             setTextColour(s, ink);
             setTextPosition(s, 30, 79);
             printLine(s, "xyz");
         }, false},
        {"text, then lines", [](GraphicsScreen& s) {
             setTextColour(s, ink);
             printLine(s, "at the top left");
             drawLine(s, 0, 0, 200, -200, ink);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        auto screen = std::make_unique<GraphicsScreen>();
        openGraphicsScreen(*screen);
        setLogicalWindow(*screen, -320, 240, 320, -240);
        c.draw(*screen);
        PixelRect drawn;
        for (int row = 0; row < screenHeight; ++row)
            for (int column = 0; column < screenWidth; ++column)
                if (pixelAt(*screen, column, row) != Colour::black)
                    drawn = unite(drawn, PixelRect{column, row, column + 1, row + 1});
        const PixelRect& bounds = screen->ink;
        EXPECT_EQ(unite(bounds, drawn), bounds) << "drawn outside the ink";
        EXPECT_EQ(unite(bounds, wholeScreen), wholeScreen);
        if (c.tight) {
            EXPECT_EQ(bounds, drawn);
        }
        clearScreen(*screen);
        EXPECT_EQ(std::count(screen->pixels.begin(), screen->pixels.end(), Colour::black), screenWidth * screenHeight);
        EXPECT_TRUE(isEmpty(screen->ink));
    }
}

TEST(Ink, FillingTheScreenMakesItAllInk) {
    GraphicsScreen screen = windowScreen();
    EXPECT_EQ(screen.ink, wholeScreen);
    clearScreen(screen);
    EXPECT_EQ(pixelsOf(screen, Colour::black).size(), static_cast<std::size_t>(screenWidth * screenHeight));
    fillScreen(screen, Colour::black);
    EXPECT_TRUE(isEmpty(screen.ink));
}

// A stamped group leaves the same pixels, ink and flags as drawing it
// directly, over whatever the screen already holds; it is recorded again
// exactly when its key or the logical window changes, bit for bit.
TEST(Stamp, DrawsWhatTheGroupDrawsAndRecordsOnlyWhenItsKeyChanges) {
    int recordings = 0;
    const auto group = [&recordings](float size) {
        return [&recordings, size](GraphicsScreen& s) {
            ++recordings;
            for (float a = 0; a < 40; a = a + 1) plotPoint(s, size * a, size * (20 - a), Colour::cyan);
            drawLine(s, -size * 40, 0, size * 40, 0, Colour::lightCyan);  // over some of the dots
            drawCircle(s, -320, 240, size * 30, Colour::brown);           // clipped at the corner
        };
    };
    const auto screenWithContent = [] {
        auto screen = std::make_unique<GraphicsScreen>();
        openGraphicsScreen(*screen);
        setLogicalWindow(*screen, -320, 240, 320, -240);
        drawLine(*screen, -320, 240, 320, -240, Colour::yellow);  // crossed by the group
        return screen;
    };
    struct Step {
        const char* description;
        float key;
        float windowHalfWidth;
        int recordingsAfter;
    };
    const Step steps[] = {
        {"first use", 2.0f, 320, 1},
        {"same key", 2.0f, 320, 1},
        {"key changed", 3.0f, 320, 2},
        {"key back", 2.0f, 320, 3},
        {"window changed", 2.0f, 300, 4},
        {"same again", 2.0f, 300, 4},
        {"negative zero is another key", -0.0f, 300, 5},
        {"zero", 0.0f, 300, 6},
    };
    PixelStamp stamp;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.description);
        auto direct = screenWithContent(), stamped = screenWithContent();
        setLogicalWindow(*direct, -step.windowHalfWidth, 240, step.windowHalfWidth, -240);
        setLogicalWindow(*stamped, -step.windowHalfWidth, 240, step.windowHalfWidth, -240);
        const int before = recordings;
        group(step.key)(*direct);
        recordings = before;
        const float key[] = {step.key};
        drawStamped(*stamped, stamp, key, group(step.key));
        EXPECT_EQ(recordings, step.recordingsAfter);
        EXPECT_TRUE(direct->pixels == stamped->pixels);
        EXPECT_EQ(direct->ink, stamped->ink);
        EXPECT_TRUE(stamped->graphicsDrawn);
        EXPECT_NE(stamped->revision, screenWithContent()->revision);
    }
}
}  // namespace
