// The picture as a sixel image (xterm -ti vt340, mlterm, foot, WezTerm,
// Windows Terminal, iTerm2): the exact pixels, scaled by a whole number.
//
// - One DCS string a frame: square pixels (raster attributes 1:1), the 16
//   VGA colours defined in its header (sixel colours are whole percents, so
//   0x55 and 0xAA arrive as 33 % and 67 %, which a terminal turns into 0x54
//   and 0xAB: within one step of 255 of the exact colour), then bands of six
//   pixel rows, each colour of a band as run-length coded columns.
// - Every pixel of the picture is drawn, black too, so that a frame covers
//   the last one whole; pixels outside the picture (the padding that centres
//   it within a cell) are left as they are (transparent background, P2=1).
// - A part of the scaled picture can be sent (a terminal smaller than the
//   picture shows its middle).
// - This file knows nothing of the terminal back end: the image goes where
//   the caller put the cursor.
#pragma once

#include <string>

#include "screen/screen.h"

// Which pixels of the scaled picture are sent, and where.
struct SixelArea {
    int scale = 1;
    int left = 0;                // the first column and row of the scaled picture sent
    int top = 0;
    int width = screenWidth;     // how many columns and rows of it
    int height = screenHeight;
    int padLeft = 0;             // transparent columns and rows before it
    int padTop = 0;
};

std::string encodeSixelImage(const GraphicsScreen& screen, const SixelArea& area);

// A sixel colour component: the percent nearest an 8-bit value.
constexpr int sixelPercent(int component) {
    return (component * 100 + 127) / 255;
}
