// Frames for a terminal that shows pixels (kitty graphics, sixel): the
// picture as an image of its exact pixels, the intro and help screens as
// text exactly as in cell mode.
//
// - Where: centred in the cells' area (columns x cell width by rows x cell
//   height), scaled by the largest whole number that fits, at least 1. A
//   terminal smaller than 640x480 pixels gets, with kitty, the picture
//   shrunk by the terminal into the largest 4:3 block of cells that fits (as
//   the cells would show it), and with sixel, which cannot scale, the middle
//   of the picture at its own size.
// - When: an image is sent only when the picture's pixels or their place
//   changed since the last one sent; text and blank cells go as the cell
//   encoder sends them, in the same synchronized frame. Leaving the picture
//   for a text screen deletes the image (kitty) or clears the screen, which
//   clears sixel pixels with it.
// - A terminal that has not said how large its cells are gets the picture
//   as cells of the view's encoding, as does one too small for anything.
#pragma once

#include <string>
#include <vector>

#include "backends/terminal/cell_encoder.h"
#include "backends/terminal/terminal_picture.h"

// What to do when the picture is larger than the terminal.
enum class LargerPicture {
    shrink,  // the terminal scales it down into cells (kitty)
    crop,    // its middle is shown at its own size (sixel)
};

// Where the picture's pixels go.
struct PixelPlace {
    int scale = 1;
    int column = 0;   // the cell of the image's top-left corner
    int row = 0;
    int offsetX = 0;  // pixels into that cell
    int offsetY = 0;
    int left = 0;     // the part of the scaled picture the image holds
    int top = 0;
    int width = 0;
    int height = 0;
    int columns = 0;  // shrunk: the cells the terminal scales the image into
    int rows = 0;
    friend bool operator==(const PixelPlace&, const PixelPlace&) = default;
};

// `largest`: the largest image the terminal takes, 0x0 for no limit; a
// picture larger than that at 1x is treated as larger than the terminal.
PixelPlace placePixels(TerminalSize size, PixelSize cell, LargerPicture larger, PixelSize largest = {});

// The image a terminal shows, as far as the encoder knows.
struct ShownPicture {
    bool onScreen = false;
    PixelPlace place;
    std::vector<ColourIndex> pixels;  // the picture as sent
};

// Everything a terminal shows, cells and image; a default one makes the
// next frame a full repaint.
struct ShownScreen {
    ShownCells cells;
    ShownPicture picture;
};

std::string encodeKittyFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown);
std::string encodeSixelFrame(const GraphicsScreen& screen, const CellView& view, ColourDepth depth, ShownScreen& shown);

// Sixel images leave the cursor to their right, not below them, so that an
// image that reaches the last row does not scroll the screen.
inline constexpr std::string_view sixelEnterSequence = "\x1b[?8452h";
inline constexpr std::string_view sixelLeaveSequence = "\x1b[?8452l";
