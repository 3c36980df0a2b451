// The GIF stream of a recording, made with giflib: a 640x480 canvas with the
// 16 VGA colours as its global palette, played in a loop, and one image per
// frame drawn over the frame before it.
//
// Each frame after the first is only the rectangle in which it differs
// from the one before, in one of two forms: its new pixels as they are, or
// its unchanged pixels made transparent (through a colour that no changed
// pixel uses). Encoding both and keeping the smaller is what a frame costs
// most; a caller may ask for one form alone. A frame's delay
// is in hundredths of a second, as GIF has it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

enum class FrameForm { asIs, withTransparency };

struct EncodedFrame {
    std::string bytes;
    FrameForm form;  // the form it was given
};

// One frame, shown for `delay` hundredths (shortestFrameDelay to
// longestFrameDelay) and left in place: the whole picture when there is no
// previous frame, else the changed rectangle over `previous`, which must be
// the picture a viewer shows at that point, in the smaller form, or in the
// `only` form asked for when it can be had. A frame equal to the previous
// one is one unchanged pixel.
EncodedFrame encodeGifFrame(const Picture* previous, const Picture& current, int delay,
                            std::optional<FrameForm> only = std::nullopt);

// What ends the stream.
inline constexpr std::string_view gifTrailer = ";";
