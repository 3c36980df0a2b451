// Whole frames: what the picture holds for a scene, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "core/numbers.h"
#include "render/frame.h"
#include "render/view_transform.h"
#include "run_support.h"

namespace {
using Pixel = std::pair<int, int>;

// The window-to-screen mapping is rounded with nearbyint, as a drawn point would be, giving a
// column and row.
Pixel pixelOf(const GraphicsScreen& screen, float x, float y) {
    return {static_cast<int>(std::nearbyint(windowToColumn(screen, x))),
            static_cast<int>(std::nearbyint(windowToRow(screen, y)))};
}

// Lists the pixels in one set and not the other, for a readable failure.
std::string differences(const std::set<Pixel>& actual, const std::set<Pixel>& expected) {
    // "+" marks a pixel lit but not expected, and "-" marks a pixel expected but not lit.
    std::string text;
    for (const auto& [c, r] : actual)
        if (!expected.count({c, r})) text += " +(" + std::to_string(c) + "," + std::to_string(r) + ")";
    for (const auto& [c, r] : expected)
        if (!actual.count({c, r})) text += " -(" + std::to_string(c) + "," + std::to_string(r) + ")";
    return text;
}

std::set<Pixel> litPixels(const GraphicsScreen& screen) {
    std::set<Pixel> lit;
    for (int row = 0; row < screenHeight; ++row)
        for (int column = 0; column < screenWidth; ++column)
            if (pixelAt(screen, column, row) != Colour::black) lit.insert({column, row});
    return lit;
}

TEST(Frame, AxesGroupAloneIsExactlyEllipseAxesAndCircle) {
    // F1 and F2 hide the polyline and the radii, leaving the guide ellipse, the axes and the
    // origin circle.
    const HeadlessRun run = runHeadless("Enter F1 F2");
    const GraphicsScreen& screen = run.platform->screen;
    std::set<Pixel> expected;
    // The ellipse is sampled at every whole degree from 0 to 360 through the program's own float
    // pi and trigonometry, with semi-axes 100 and 50.
    for (float a = 0; a <= 360; a = a + 1) {
        const float radians = degreesToRadians(run.scene, a);
        expected.insert(pixelOf(screen, 100 * cosineOf(radians), 50 * sineOf(radians)));
    }
    // The z-axis, +-86.6, and the y-axis over its middle, +-50: the y-axis's
    // x is the pi residue, -0.0000044 at its top, which vanishes in x + 320
    // in single precision, so the whole axis stands in column 320, as does
    // the ellipse's top dot.
    for (int row = 153; row <= 326; ++row) expected.insert({320, row});
    for (int column = 220; column <= 419; ++column) expected.insert({column, 240});  // x-axis, +-100
    for (const Pixel& p : {Pixel{322, 241}, Pixel{322, 239}, Pixel{318, 241}, Pixel{318, 239}, Pixel{321, 242},
                          Pixel{319, 242}, Pixel{321, 238}, Pixel{319, 238}})
        expected.insert(p);  // the origin circle where the axes do not cover it
    const std::set<Pixel> lit = litPixels(screen);
    EXPECT_TRUE(lit == expected) << differences(lit, expected);

    struct ColourCase {
        const char* description;
        Pixel pixel;
        ColourIndex colour;
    };
    // Where two elements share a pixel, the one drawn later keeps its colour, as the y-axis over
    // the z-axis and over the ellipse's top dot shows.
    const ColourCase colours[] = {
        {"top of the z-axis", {320, 153}, Colour::lightCyan},
        {"bottom of the z-axis", {320, 326}, Colour::cyan},
        {"positive y-axis over the z-axis", {320, 200}, Colour::lightCyan},
        {"top of the y-axis, over the ellipse's top dot", {320, 190}, Colour::lightCyan},
        {"negative y-axis over the z-axis", {320, 280}, Colour::cyan},
        {"left end of the x-axis", {220, 240}, Colour::cyan},
        {"right end of the x-axis", {419, 240}, Colour::lightCyan},
        {"the origin", {320, 240}, Colour::lightCyan},
        {"origin circle", {322, 241}, Colour::lightCyan},
        {"ellipse dot at 45 degrees", pixelOf(screen, 70.71068f, 35.35534f), Colour::cyan},
        {"ellipse dot at 225 degrees", pixelOf(screen, -70.71068f, -35.35534f), Colour::cyan},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(pixelAt(screen, c.pixel.first, c.pixel.second), c.colour) << c.description;
}

TEST(Frame, FirstFrameShowsPolylineAndRadiiOnly) {
    const HeadlessRun run = runHeadless("Enter");
    std::set<ColourIndex> colours;
    for (const ColourIndex c : run.platform->screen.pixels) colours.insert(c);
    // Black plus the colours of the axes group, the radii (light red) and the polyline (yellow),
    // with nothing of the projection or the z lines.
    EXPECT_EQ(colours, (std::set<ColourIndex>{Colour::black, Colour::cyan, Colour::lightCyan, Colour::lightRed,
                                              Colour::yellow}));
    // The radius to point 1 ends on point 1, drawn over by the polyline.
    const FrameCoefficients c = computeFrameCoefficients(run.scene);
    // Row positions use pointY, the point lifted by its z.
    const MappedPoint p1 = mapPoint(run.points.x[1], run.points.y[1], run.points.z[1], c, run.scene.visionCosScaled);
    const Pixel at = pixelOf(run.platform->screen, p1.windowX, p1.pointY);
    EXPECT_EQ(pixelAt(run.platform->screen, at.first, at.second), Colour::yellow);
}

TEST(Frame, EveryElementHasItsColour) {
    struct Case {
        const char* keys;
        std::set<ColourIndex> colours;
    };
    // Each script hides everything but one element, so the frame shows that element's colour
    // alone. With everything hidden, only black remains, so the ellipse and the origin circle go
    // with 'o'.
    const Case cases[] = {
        {"Enter o F1 F2", {Colour::black}},
        {"Enter o F1 F2 F3", {Colour::black, Colour::cyan}},
        {"Enter o F1 F2 F4", {Colour::black, Colour::magenta}},
        {"Enter o F1 F2 F5", {Colour::black, Colour::brown}},
        {"Enter o F1", {Colour::black, Colour::lightRed}},
        {"Enter o F2", {Colour::black, Colour::yellow}},
    };
    for (const Case& c : cases) {
        const HeadlessRun run = runHeadless(c.keys);
        std::set<ColourIndex> colours;
        for (const ColourIndex p : run.platform->screen.pixels) colours.insert(p);
        EXPECT_EQ(colours, c.colours) << c.keys;
    }
}

TEST(Frame, SeenFromAboveThePolylineCoversItsProjection) {
    // Twelve presses of '+' raise the vision angle to 90. Seen from above, the polyline lies over
    // its projection, and no cyan survives.
    const HeadlessRun run = runHeadless("Enter +*12 o F2 F3");
    ASSERT_EQ(run.scene.visionAngle, 90.0f);
    EXPECT_NE(std::count(run.platform->screen.pixels.begin(), run.platform->screen.pixels.end(), Colour::yellow), 0);
    EXPECT_EQ(std::count(run.platform->screen.pixels.begin(), run.platform->screen.pixels.end(), Colour::cyan), 0);
}

TEST(Frame, EdgeOnTheProjectionLiesOnTheHorizontalAxis) {
    // Six presses of '-' bring the vision angle to 0. Seen edge-on, the projection and its radii
    // collapse onto row 240.
    const HeadlessRun run = runHeadless("Enter -*6 o F1 F2 F3 F4");
    ASSERT_EQ(run.scene.visionAngle, 0.0f);
    for (const auto& [column, row] : litPixels(run.platform->screen)) EXPECT_EQ(row, 240) << column;
}

TEST(Frame, MovedFarOffScreenIsClippedNotSkipped) {
    // The largest picture, with the point moved 31 times in x and in y, sends most of the lines
    // off screen. They are clipped, not dropped, and the radii still begin at the origin.
    const HeadlessRun run = runHeadless("Enter 1 **13 x*31 y*31 o");
    const std::set<Pixel> lit = litPixels(run.platform->screen);
    EXPECT_FALSE(lit.empty());
    // The radii start at the origin whatever their far ends do.
    EXPECT_EQ(pixelAt(run.platform->screen, 320, 240), Colour::lightRed);
}

TEST(Frame, DrawingTheSameSceneTwiceGivesTheSamePicture) {
    // Redrawing over the last frame must reproduce it exactly, so nothing carried between frames
    // changes the picture.
    HeadlessRun run = runHeadless("Enter Idle*37 F3 F5 F4");
    const auto before = run.platform->screen.pixels;
    drawFrame(run.scene, run.points, run.platform->screen);
    EXPECT_EQ(run.platform->screen.pixels, before);
}

// The guide ellipse, the vertical axis and the origin circle are kept
// drawn from one frame to the next, and the clear blackens only what was
// drawn: after every change of what they depend on, and after pictures
// larger than the last, a frame is the one a fresh screen gets.
TEST(Frame, KeptPartsAndTheClearFollowEveryChange) {
    const char* const scripts[] = {
        "Enter Idle + Idle",           "Enter Idle - Idle",          "Enter Idle * Idle",
        "Enter Idle / Idle",           "Enter -*40 Idle",            "Enter +*40 Idle*3",
        "Enter **13 Idle",             "Enter **13 /*13 Idle",       "Enter /*30 Idle",
        "Enter o + o Idle",            "Enter Esc Idle Enter Idle",  "Enter x*31 y*31 Idle w*31 t*31",
        "Enter Up*7 F3 F4 F5 / Idle",  "Enter F10 Idle*1079 Idle",
    };
    for (const char* keys : scripts) {
        const HeadlessRun run = runHeadless(keys);
        const GraphicsScreen& kept = run.platform->screen;
        // A fresh screen with the same logical window is the reference. The ink is compared as
        // well, so the colour left set after a kept frame matches.
        auto fresh = std::make_unique<GraphicsScreen>();
        openGraphicsScreen(*fresh);
        setLogicalWindow(*fresh, kept.windowLeft, kept.windowTop, kept.windowRight, kept.windowBottom);
        drawFrame(run.scene, run.points, *fresh);
        EXPECT_TRUE(fresh->pixels == kept.pixels) << keys;
        EXPECT_EQ(fresh->ink, kept.ink) << keys;
    }
}

TEST(IntroScreen, ShowsEveryLineAtItsRowColumnAndColour) {
    const HeadlessRun run = runHeadless("Idle");
    const GraphicsScreen& screen = run.platform->screen;
    // Rows and columns are 1-based, as the screen text is placed.
    const auto cell = [&](int row, int column) { return screen.textCells[(row - 1) * textColumns + (column - 1)]; };
    const auto rowText = [&](int row) {
        std::string text;
        for (int column = 1; column <= textColumns; ++column) text += cell(row, column).character;
        // Trailing spaces are cut. For an all-blank row, find_last_not_of gives npos, and npos + 1
        // wraps to 0, which yields an empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    struct Case {
        int row;
        ColourIndex colour;
        std::string text;
    };
    const Case cases[] = {
        {1, Colour::cyan, "  Rotation in xy-plane around z-axis, of point objects = sets of points x,y,z"},
        {4, Colour::lightGreen, "        show/hide-toggle controls:"},
        {5, Colour::lightGrey, "           -> F1 = polyline of object points x,y,z"},
        {10, Colour::lightGrey, "           -> 'o' = origin and axes"},
        {11, Colour::lightGreen, "        increase & decrease controls:"},
        {14, Colour::lightGrey, "           -> 'l' 'm' = play speed (fine-tune for stable picture)"},
        {19, Colour::lightGrey, "           ->   '.'   = inverse rotation (switch)"},
        {20, Colour::lightGreen, "        object generation controls:"},
        {23, Colour::lightGrey, "           -> F10 = toggle automatic object generation (on/off)"},
        {24, Colour::lightGreen, "        interrupt controls:"},
        {27, Colour::lightGrey, "           -> SPACE  = END"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowText(c.row), c.text) << "row " << c.row;
        // Column 12 holds text on every listed row, so its colour is the line's colour.
        EXPECT_EQ(cell(c.row, 12).colour, c.colour) << "row " << c.row;
    }
    EXPECT_EQ(rowText(3), "");
    EXPECT_EQ(rowText(28), "");
    // Row 2: the prompt (second phase: light green), the title, the credits.
    EXPECT_EQ(rowText(2).substr(0, 48), "        (push a key)       Vorticlastrine       ");
    EXPECT_EQ(cell(2, 9).colour, Colour::lightGreen);
    EXPECT_EQ(cell(2, 28).colour, Colour::lightCyan);
    // The credits run past column 49 and fit within the 80 columns.
    EXPECT_GT(rowText(2).size(), 49u);
    EXPECT_LE(rowText(2).size(), 80u);
    EXPECT_EQ(cell(2, 50).colour, Colour::yellow);
}

TEST(IntroScreen, PromptIsHiddenDuringTheFirstPhase) {
    // A key already waiting ends the screen after the first phase; a script
    // that ends during that phase leaves the prompt black.
    const HeadlessRun run = runHeadless("");
    // Row 2, column 9: the prompt's character is written in black, so it is hidden but present.
    EXPECT_EQ(run.platform->screen.textCells[textColumns + 8].colour, Colour::black);
    EXPECT_EQ(run.platform->screen.textCells[textColumns + 8].character, '(');
}
}  // namespace
