// The GIF stream of a recording, made with giflib: a 640x480 canvas with the
// 16 VGA colours as its global palette, played in a loop, and one image per
// frame drawn over the frame before it.
//
// Each frame after the first is only the rectangle in which it differs
// from the one before, encoded twice, with its new pixels as they are and
// with its unchanged pixels made transparent (through a colour that no
// changed pixel uses), and the smaller of the two is kept. A frame's delay
// is in hundredths of a second, as GIF has it.
#pragma once

#include <array>
#include <string>

#include "screen/screen.h"

using Picture = std::array<ColourIndex, screenWidth * screenHeight>;

// Viewers show a delay below this as a tenth of a second, so no frame of a
// recording is shorter; and no delay can be longer than the other.
inline constexpr int shortestFrameDelay = 2;
inline constexpr int longestFrameDelay = 65535;

// The rectangle of a frame; empty when the frames are the same.
struct FrameArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameArea&, const FrameArea&) = default;
};

FrameArea changedArea(const Picture& previous, const Picture& current);

// The header, the screen with its palette, and the loop that plays the
// frames for ever.
std::string encodeGifStart();

// One frame, shown for `delay` hundredths (shortestFrameDelay to
// longestFrameDelay) and left in place: the whole picture when there is no
// previous frame, else the changed rectangle over `previous`, which must be
// the picture a viewer shows at that point. A frame equal to the previous
// one is one unchanged pixel.
std::string encodeGifFrame(const Picture* previous, const Picture& current, int delay);

// What ends the stream.
inline constexpr std::string_view gifTrailer = ";";
