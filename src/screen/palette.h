// The 16 colours of the standard VGA palette: indices named first, then the
// roles the picture gives them, so drawing code says what it means.
#pragma once

#include <array>
#include <cstdint>

using ColourIndex = std::uint8_t;

namespace Colour {
inline constexpr ColourIndex black = 0;
inline constexpr ColourIndex blue = 1;
inline constexpr ColourIndex green = 2;
inline constexpr ColourIndex cyan = 3;
inline constexpr ColourIndex red = 4;
inline constexpr ColourIndex magenta = 5;
inline constexpr ColourIndex brown = 6;
inline constexpr ColourIndex lightGrey = 7;
inline constexpr ColourIndex darkGrey = 8;
inline constexpr ColourIndex lightBlue = 9;
inline constexpr ColourIndex lightGreen = 10;
inline constexpr ColourIndex lightCyan = 11;
inline constexpr ColourIndex lightRed = 12;
inline constexpr ColourIndex lightMagenta = 13;
inline constexpr ColourIndex yellow = 14;
inline constexpr ColourIndex white = 15;
inline constexpr int count = 16;
}  // namespace Colour

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The 6-bit DAC values of the default VGA palette, scaled to 8 bits the usual
// way (0x15 steps of 0x55, 0xAA, 0xFF), with brown's halved green.
inline constexpr std::array<Rgb, Colour::count> vgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
