// The picture as a window shows it: the 640x480 framebuffer placed on a
// surface of any size and expanded from palette indices to the surface's
// pixels, scaled on the CPU. Knows nothing of SDL: the window back end hands
// it the surface's memory and its colours, so that tests and benchmarks run
// exactly what the window runs.
//
// Limits:
// - The picture takes the largest whole-number scale that fits, centred; a
//   surface smaller than 640x480 gets a nearest-neighbour reduction that
//   still keeps 4:3.
// - Surface pixels of 1, 2, 3 or 4 bytes, little-endian, rows `pitch` bytes
//   apart; a colour's value sits in the low bytes of its 32-bit entry.
// - Only a part of the picture need be written: a window that knows where
//   two pictures can differ (the ink of both) writes only there, and of that
//   only what changed, and shows the display only the rectangle written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen/screen.h"

// Where the picture goes on a surface, in surface pixels.
struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

PictureArea fitPicture(int surfaceWidth, int surfaceHeight);

// The picture's place on a surface, with the nearest framebuffer column of
// every surface column of that place and the nearest row of every row.
struct PictureLayout {
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    PictureArea area;
    std::vector<int> sourceColumn;
    std::vector<int> sourceRow;
};

PictureLayout layOutPicture(int surfaceWidth, int surfaceHeight);

// The surface's pixel value of every colour index; indices past the palette
// are black.
inline constexpr std::size_t surfaceColourCount = 256;
using SurfaceColours = std::array<std::uint32_t, surfaceColourCount>;

// The surface's memory: `pixels` is its top-left pixel.
struct SurfacePixels {
    void* pixels = nullptr;
    int pitch = 0;
    int bytesPerPixel = 4;
};

// Writes the picture into its area of the surface: the framebuffer pixels
// inside `within`, the whole picture unless told. With `shown`, the
// framebuffer the surface already shows, only the pixels that differ from it
// are written (in runs of a few source pixels), and `shown` is brought up to
// date with them; without, every one is. Returns the rectangle of the
// surface written, in surface pixels; it has no width or height when
// nothing was.
PictureArea expandPicture(const PictureLayout& layout, const SurfaceColours& colours,
                          const std::array<ColourIndex, screenWidth * screenHeight>& picture, SurfacePixels surface,
                          std::array<ColourIndex, screenWidth * screenHeight>* shown = nullptr,
                          const PixelRect& within = wholeScreen);
