// The graphics screen: a 640x480 framebuffer of palette indices with a
// logical window in which every drawing call is made, and an 80x30 text grid
// over the same pixels. One implementation serves every back end; a back end
// only presents the pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/palette.h"

inline constexpr int screenWidth = 640;
inline constexpr int screenHeight = 480;
inline constexpr int glyphWidth = 8;
inline constexpr int glyphHeight = 16;
inline constexpr int textColumns = screenWidth / glyphWidth;   // 80
inline constexpr int textRows = screenHeight / glyphHeight;    // 30

// What the text grid last printed in one cell. Back ends that can show real
// characters (the terminal) read it; the pixels stay the picture itself.
struct TextCell {
    char character = ' ';
    ColourIndex colour = Colour::black;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct GraphicsScreen {
    std::array<ColourIndex, screenWidth * screenHeight> pixels{};

    // Logical window: window x = windowLeft is pixel column 0, windowRight
    // column 639; window y = windowTop is row 0, windowBottom row 479.
    float windowLeft = 0.0f;
    float windowRight = screenWidth - 1;
    float windowBottom = screenHeight - 1;
    float windowTop = 0.0f;

    int textRow = 1;        // counted from 1
    int textColumn = 1;
    ColourIndex textColour = Colour::white;
    std::array<TextCell, textColumns * textRows> textCells{};
    // Cleared with the screen, set by any dot, line or circle: while it is
    // false the picture is text only and textCells describe it completely.
    bool graphicsDrawn = false;
    // Counts the calls that change the picture: a new value means a new
    // frame may be there to show.
    std::uint64_t revision = 0;
};

void openGraphicsScreen(GraphicsScreen& screen);
void setLogicalWindow(GraphicsScreen& screen, float x1, float y1, float x2, float y2);
void clearScreen(GraphicsScreen& screen);
void plotPoint(GraphicsScreen& screen, float x, float y, ColourIndex colour);
// The same as plotPoint for each pair (xs[i], ys[i]) in turn, with fewer
// divisions.
void plotPoints(GraphicsScreen& screen, std::span<const float> xs, std::span<const float> ys, ColourIndex colour);
void drawLine(GraphicsScreen& screen, float x1, float y1, float x2, float y2, ColourIndex colour);
void drawCircle(GraphicsScreen& screen, float x, float y, float radius, ColourIndex colour);
void setTextColour(GraphicsScreen& screen, ColourIndex colour);
void setTextPosition(GraphicsScreen& screen, int row, int column);
void printText(GraphicsScreen& screen, std::string_view text);
void printLine(GraphicsScreen& screen, std::string_view text);

inline ColourIndex pixelAt(const GraphicsScreen& screen, int column, int row) {
    return screen.pixels[static_cast<std::size_t>(row) * screenWidth + static_cast<std::size_t>(column)];
}

// Where a window point falls on the pixel grid, before rounding:
// ((x - left) * 639) / (right - left) and ((top - y) * 479) / (top - bottom),
// each step rounded to single precision. Exposed so that tests and back ends
// agree with the drawing code on the mapping.
double windowToColumn(const GraphicsScreen& screen, float x);
double windowToRow(const GraphicsScreen& screen, float y);
