// The 8x16 bitmap font that the text grid is drawn with: one glyph for each
// printable ASCII character, 32 (space) to 126 (tilde). A glyph row is one
// byte, the most significant bit leftmost.
#pragma once

#include <cstdint>

struct BitmapFont {
    int height;                   // rows per glyph
    int firstCharacter;           // character code of glyph 0
    int glyphCount;
    const std::uint8_t* data;     // glyphCount * height bytes, glyph after glyph, top row first
};

// The font is compiled into the program; it needs no file at run time.
extern const BitmapFont font8x16;
