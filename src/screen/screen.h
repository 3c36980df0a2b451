// The graphics screen: a 640x480 framebuffer of palette indices with a
// logical window in which every drawing call is made, and an 80x30 text grid
// over the same pixels. One implementation serves every back end; a back end
// only presents the pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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

// A rectangle of pixels: columns [left, right), rows [top, bottom). It holds
// nothing when it has no width or no height.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr PixelRect wholeScreen{0, 0, screenWidth, screenHeight};

inline bool isEmpty(const PixelRect& rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

// The smallest rectangle holding both.
PixelRect unite(const PixelRect& a, const PixelRect& b);

// What a group of drawing calls sets, kept as its pixels so that it can be
// drawn again as plain stores while nothing it depends on changes (see
// drawStamped). The render layer keeps the part of the picture that stays
// the same from frame to frame in the screen's stamp.
struct PixelStamp {
    std::vector<float> key;  // what it was recorded under, compared bit for bit
    float windowLeft = 0.0f, windowRight = 0.0f, windowBottom = 0.0f, windowTop = 0.0f;
    std::vector<std::uint32_t> indices;  // the pixels set, in increasing order,
    std::vector<ColourIndex> colours;    // and the colour each was left with
    PixelRect ink;
    bool recorded = false;
};

struct GraphicsScreen {
    std::array<ColourIndex, screenWidth * screenHeight> pixels{};
    // Bounds every pixel drawn since the screen was last cleared: outside it
    // every pixel is black. The clear blackens only this rectangle, and a
    // back end need look only inside it (and inside the previous picture's)
    // for what changed. Code that writes `pixels` itself must widen it.
    PixelRect ink;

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
    PixelStamp stamp;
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
// Fills the whole screen with one colour; the text grid is left as it is.
void fillScreen(GraphicsScreen& screen, ColourIndex colour);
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

// A window point mapped onto the pixel grid, not yet rounded. A picture that
// joins the same points by several lines maps each point once and draws the
// lines between the mapped points.
struct GridPoint {
    double column;
    double row;
};

GridPoint mapToGrid(const GraphicsScreen& screen, float x, float y);
// The same line as drawLine between the window points these were mapped from.
void drawGridLine(GraphicsScreen& screen, GridPoint from, GridPoint to, ColourIndex colour);

// Draws what `draw` draws on the screen, through `stamp`: while `key` and the
// logical window are those the stamp was recorded under, its pixels are
// stored as they are; otherwise `draw` is recorded afresh first, on a
// scratch screen. `draw` may draw dots, lines and circles (no text) in the
// palette's colours, and what it draws must depend on nothing but the key
// and the window.
template <typename Draw>
void drawStamped(GraphicsScreen& screen, PixelStamp& stamp, std::span<const float> key, Draw&& draw);

// The parts of drawStamped.
bool stampIsCurrent(const GraphicsScreen& screen, const PixelStamp& stamp, std::span<const float> key);
std::unique_ptr<GraphicsScreen> startRecording(const GraphicsScreen& screen);
void finishRecording(const GraphicsScreen& scratch, PixelStamp& stamp, std::span<const float> key);
void applyStamp(GraphicsScreen& screen, const PixelStamp& stamp);

template <typename Draw>
void drawStamped(GraphicsScreen& screen, PixelStamp& stamp, std::span<const float> key, Draw&& draw) {
    if (!stampIsCurrent(screen, stamp, key)) {
        const std::unique_ptr<GraphicsScreen> scratch = startRecording(screen);
        draw(*scratch);
        finishRecording(*scratch, stamp, key);
    }
    applyStamp(screen, stamp);
}
