// The picture as commands of the kitty graphics protocol (kitty, WezTerm,
// Ghostty, Konsole): the exact pixels, scaled by a whole number, as a PNG of
// 16 palette colours sent inside the escape codes themselves.
//
// - The PNG is 4 bits a pixel over the VGA palette, with no gamma or colour
//   profile, so that a terminal shows the exact VGA colours. Its rows are
//   the picture's rows repeated `scale` times; a repeated row is filtered
//   against the one above (all zeros), which deflate takes in long matches.
// - The command is base64 in chunks of at most 4096 bytes (m=1 on all but
//   the last), as the protocol asks of a client that cannot share files with
//   the terminal (a remote one). It transmits and places the image in one
//   go (a=T) under one image id and placement id, so that each frame
//   replaces the last in place; the terminal answers nothing (q=2) and
//   leaves the cursor where it was (C=1).
// - This file knows nothing of the terminal back end: the caller moves the
//   cursor to the cell where the image goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"

// The one image (and placement) the program shows: any id would do, the
// terminal keeps one set of ids per window.
inline constexpr std::uint32_t kittyImageId = 7913;
inline constexpr std::size_t kittyChunkBytes = 4096;

// How the image is placed from the cursor's cell.
struct KittyPlacement {
    int scale = 1;    // whole-number scale of the 640x480 picture sent
    int offsetX = 0;  // pixels into the cursor's cell, less than a cell
    int offsetY = 0;
    int columns = 0;  // when not 0: the cells the terminal scales the image into
    int rows = 0;
};

// The picture scaled by `scale` as a PNG with a 16-colour palette.
std::string encodeIndexedPng(const GraphicsScreen& screen, int scale);

// The commands that replace the shown image with this picture.
std::string encodeKittyImage(const GraphicsScreen& screen, const KittyPlacement& placement);

// Deletes the image and frees its data (d=I): the picture leaves the screen.
inline constexpr std::string_view kittyDeleteImage = "\x1b_Ga=d,d=I,i=7913,q=2\x1b\\";
// Ends a transmission that was cut short between its chunks; where none is
// open it is a command without data, which fails without a word (q=2).
inline constexpr std::string_view kittyEndTransmission = "\x1b_Gq=2,m=0;\x1b\\";
// Before the terminal is given back: both, so that no image stays behind.
inline constexpr std::string_view kittyLeaveSequence = "\x1b_Gq=2,m=0;\x1b\\\x1b_Ga=d,d=I,i=7913,q=2\x1b\\";

// Asks whether the terminal understands the protocol: a one-pixel image
// that it checks and does not keep (a=q); only a terminal that does answers
// "\e_Gi=7913;OK\e\\".
inline constexpr std::string_view kittyGraphicsQuery = "\x1b_Gi=7913,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
