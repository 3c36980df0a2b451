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

// Converts the pixels of a row that differ from what the canvas holds,
// eight at a time past the runs that match: a turn changes a few thousand
// pixels spread over some two hundred rows.
void convertChangedPixels(CanvasPicture& picture, const ColourIndex* row, std::size_t start) {
    constexpr int chunk = 8;
    static_assert(screenWidth % chunk == 0);
    const ColourIndex* shown = &picture.shown[start];
    std::uint8_t* out = &picture.rgba[start * canvasBytesPerPixel];
    for (int x = 0; x < screenWidth; x += chunk) {
        std::uint64_t now = 0;
        std::uint64_t before = 0;
        std::memcpy(&now, row + x, chunk);
        std::memcpy(&before, shown + x, chunk);
        if (now == before) continue;
        for (int i = x; i < x + chunk; ++i)
            if (row[i] != shown[i]) std::memcpy(out + i * canvasBytesPerPixel, rgbaTable[row[i]].data(), canvasBytesPerPixel);
    }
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
        convertChangedPixels(picture, &pixels[start], start);
        std::memcpy(&picture.shown[start], &pixels[start], screenWidth);
        if (band.empty()) band.first = y;
        band.last = y + 1;
    }
    if (band.empty()) return RowBand{};
    return band;
}
