// The picture as the page's canvas takes it: the 640x480 framebuffer as
// RGBA bytes in the exact VGA colours, and which rows changed since the
// last update, so that the page sends only that band to the canvas. Knows
// nothing of emscripten, so the tests and benchmarks run it natively.
//
// The canvas is exactly 640x480; the page scales it (by the largest whole
// number that fits, with sharp pixels), so nothing here depends on the
// page's size.
#pragma once

#include <array>
#include <cstdint>

#include "screen/screen.h"

inline constexpr int canvasBytesPerPixel = 4;  // red, green, blue, alpha

// 1.5 MB: keep it on the heap.
struct CanvasPicture {
    // Black, as the page paints its canvas at first.
    CanvasPicture();

    // What the canvas holds once the band of the last update is sent.
    std::array<std::uint8_t, screenWidth * screenHeight * canvasBytesPerPixel> rgba;
    std::array<ColourIndex, screenWidth * screenHeight> shown{};
};

// Rows [first, last) of the picture; first >= last when none.
struct RowBand {
    int first = 0;
    int last = 0;
    bool empty() const { return first >= last; }
};

// Brings the RGBA bytes up to `pixels`, converting only the rows that
// differ; returns those rows.
RowBand updateCanvasPicture(CanvasPicture& picture, const std::array<ColourIndex, screenWidth * screenHeight>& pixels);
