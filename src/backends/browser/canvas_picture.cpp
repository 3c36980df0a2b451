#include "backends/browser/canvas_picture.h"

#include <cstring>

#include "screen/palette.h"

namespace {
constexpr std::uint8_t opaque = 0xFF;

// RGBA of every colour index; indices past the palette are black.
using RgbaTable = std::array<std::array<std::uint8_t, canvasBytesPerPixel>, 256>;

constexpr RgbaTable rgbaTable = [] {
    RgbaTable table{};
    for (std::size_t index = 0; index < table.size(); ++index) {
        const Rgb colour = index < vgaPalette.size() ? vgaPalette[index] : Rgb{0, 0, 0};
        table[index] = {colour.red, colour.green, colour.blue, opaque};
    }
    return table;
}();

void convertRow(CanvasPicture& picture, const ColourIndex* row, int y) {
    std::uint8_t* out = picture.rgba.data() + static_cast<std::size_t>(y) * screenWidth * canvasBytesPerPixel;
    for (int x = 0; x < screenWidth; ++x, out += canvasBytesPerPixel)
        std::memcpy(out, rgbaTable[row[x]].data(), canvasBytesPerPixel);
}
}  // namespace

CanvasPicture::CanvasPicture() {
    for (std::size_t at = 0; at < rgba.size(); at += canvasBytesPerPixel)
        std::memcpy(&rgba[at], rgbaTable[Colour::black].data(), canvasBytesPerPixel);
}

RowBand updateCanvasPicture(CanvasPicture& picture, const std::array<ColourIndex, screenWidth * screenHeight>& pixels) {
    RowBand band{screenHeight, 0};
    for (int y = 0; y < screenHeight; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * screenWidth;
        if (std::memcmp(&pixels[start], &picture.shown[start], screenWidth) == 0) continue;
        std::memcpy(&picture.shown[start], &pixels[start], screenWidth);
        convertRow(picture, &pixels[start], y);
        if (band.empty()) band.first = y;
        band.last = y + 1;
    }
    if (band.empty()) return RowBand{};
    return band;
}
