// The ways of drawing pixels with characters, a row each: a cell holds
// dotsAcross x dotsDown dots, and the bits of its lit dots (dotBit) together
// index the glyph that shows them. Adding a way is adding a row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/palette.h"

struct TerminalCell {
    char32_t glyph = U' ';
    ColourIndex colour = 0;  // black
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

inline constexpr int largestDotsAcross = 2;
inline constexpr int largestDotsDown = 4;

struct CellEncoding {
    std::string_view name;  // as --cells names it
    int dotsAcross;
    int dotsDown;
    std::array<std::array<std::uint8_t, largestDotsDown>, largestDotsAcross> dotBit;  // [across][down]
    std::span<const char32_t> glyphs;  // by lit bits; glyphs[0] is the blank
    bool needsUnicode;                 // some glyphs are beyond ASCII
};

namespace CellGlyphs {
// Unicode braille: U+2800 plus one bit per dot.
inline constexpr std::array<char32_t, 256> braille = [] {
    std::array<char32_t, 256> glyphs{};
    glyphs[0] = U' ';
    for (char32_t bits = 1; bits < glyphs.size(); ++bits) glyphs[bits] = 0x2800 + bits;
    return glyphs;
}();
// Upper half, lower half, full block: in CP437 and every Linux console font.
inline constexpr std::array<char32_t, 4> halfBlocks = {U' ', U'\u2580', U'\u2584', U'\u2588'};
inline constexpr std::array<char32_t, 4> ascii = {U' ', U'\'', U'.', U':'};
}  // namespace CellGlyphs

inline constexpr std::array<CellEncoding, 3> cellEncodings = {{
    {"braille", 2, 4, {{{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}}, CellGlyphs::braille, true},
    {"blocks", 1, 2, {{{0x01, 0x02, 0, 0}, {0, 0, 0, 0}}}, CellGlyphs::halfBlocks, true},
    {"ascii", 1, 2, {{{0x01, 0x02, 0, 0}, {0, 0, 0, 0}}}, CellGlyphs::ascii, false},
}};
inline constexpr const CellEncoding& brailleCells = cellEncodings[0];
inline constexpr const CellEncoding& blockCells = cellEncodings[1];
inline constexpr const CellEncoding& asciiCells = cellEncodings[2];

// The encoding --cells names, or nullptr.
constexpr const CellEncoding* cellEncodingNamed(std::string_view name) {
    for (const CellEncoding& encoding : cellEncodings)
        if (encoding.name == name) return &encoding;
    return nullptr;
}
