#include "backends/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace {
// A three-byte pixel, for the rare 24-bit surface.
struct PackedPixel24 {
    std::array<std::uint8_t, 3> bytes;
};

// Source pixels compared and written together when only changes are
// written: one 64-bit comparison.
constexpr int runLength = 8;
static_assert(screenWidth % runLength == 0);
constexpr int runsPerRow = screenWidth / runLength;
// The largest scale with its own unrolled expander; larger ones take the
// nearest-column path, which gives the same pixels.
constexpr int largestUnrolledScale = 4;

using Picture = std::array<ColourIndex, screenWidth * screenHeight>;

template <typename Pixel>
using PixelColours = std::array<Pixel, surfaceColourCount>;

template <typename Pixel>
PixelColours<Pixel> pixelColours(const SurfaceColours& colours) {
    PixelColours<Pixel> table{};
    for (std::size_t i = 0; i < surfaceColourCount; ++i)
        std::memcpy(&table[i], &colours[i], sizeof(Pixel));  // the low bytes, on a little-endian machine
    return table;
}

// The surface's byte where the picture's top-left pixel goes.
template <typename Pixel>
std::uint8_t* pictureTop(const PictureLayout& layout, SurfacePixels surface) {
    return static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::ptrdiff_t>(layout.area.y) * surface.pitch +
           static_cast<std::ptrdiff_t>(layout.area.x) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
}

bool runsEqual(const ColourIndex* a, const ColourIndex* b) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// `count` source pixels into count * scale surface pixels, each looked up
// once and written `scale` times.
template <typename Pixel, int scale>
void expandRun(Pixel* out, const ColourIndex* source, int count, const PixelColours<Pixel>& colours) {
    for (int x = 0; x < count; ++x) {
        const Pixel pixel = colours[source[x]];
        for (int copy = 0; copy < scale; ++copy) *out++ = pixel;
    }
}

// A whole scale: surface rows [s * scale, s * scale + scale) all show source
// row s, and surface column x shows source column x / scale. Each changed
// source row is expanded once into its first surface row and copied to the
// others; with `shown`, only the runs that changed.
template <typename Pixel, int scale>
RowsWritten expandWholeScale(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                             SurfacePixels surface, const Picture* shown) {
    std::uint8_t* const top = pictureTop<Pixel>(layout, surface);
    RowsWritten written{layout.area.height, 0};
    for (int source = 0; source < screenHeight; ++source) {
        const std::size_t start = static_cast<std::size_t>(source) * screenWidth;
        const ColourIndex* row = picture.data() + start;
        const ColourIndex* before = shown ? shown->data() + start : nullptr;
        if (before && std::memcmp(row, before, screenWidth) == 0) continue;
        const int firstRow = source * scale;
        auto* const out = reinterpret_cast<Pixel*>(top + static_cast<std::ptrdiff_t>(firstRow) * surface.pitch);
        if (!before) {
            expandRun<Pixel, scale>(out, row, screenWidth, colours);
            for (int copy = 1; copy < scale; ++copy)
                std::memcpy(top + static_cast<std::ptrdiff_t>(firstRow + copy) * surface.pitch, out,
                            sizeof(Pixel) * screenWidth * scale);
        } else {
            for (int run = 0; run < runsPerRow; ++run) {
                const int x = run * runLength;
                if (runsEqual(row + x, before + x)) continue;
                Pixel* const runOut = out + x * scale;
                expandRun<Pixel, scale>(runOut, row + x, runLength, colours);
                for (int copy = 1; copy < scale; ++copy)
                    std::memcpy(top + static_cast<std::ptrdiff_t>(firstRow + copy) * surface.pitch +
                                    static_cast<std::ptrdiff_t>(x * scale) * static_cast<std::ptrdiff_t>(sizeof(Pixel)),
                                runOut, sizeof(Pixel) * runLength * scale);
            }
        }
        written.first = std::min(written.first, firstRow);
        written.last = firstRow + scale;
    }
    return written;
}

// Any other size: each surface pixel takes its nearest source pixel; a
// changed source row is written whole.
template <typename Pixel>
RowsWritten expandAnyScale(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                           SurfacePixels surface, const Picture* shown) {
    std::uint8_t* const top = pictureTop<Pixel>(layout, surface);
    const std::size_t rowBytes = static_cast<std::size_t>(layout.area.width) * sizeof(Pixel);
    RowsWritten written{layout.area.height, 0};
    int previousSource = -1;
    const Pixel* previousRow = nullptr;
    for (int y = 0; y < layout.area.height; ++y) {
        const int source = layout.sourceRow[static_cast<std::size_t>(y)];
        const std::size_t start = static_cast<std::size_t>(source) * screenWidth;
        if (shown && std::memcmp(picture.data() + start, shown->data() + start, screenWidth) == 0) continue;
        auto* row = reinterpret_cast<Pixel*>(top + static_cast<std::ptrdiff_t>(y) * surface.pitch);
        if (source == previousSource) {
            std::memcpy(row, previousRow, rowBytes);
        } else {
            const ColourIndex* from = picture.data() + start;
            for (int x = 0; x < layout.area.width; ++x)
                row[x] = colours[from[layout.sourceColumn[static_cast<std::size_t>(x)]]];
            previousSource = source;
            previousRow = row;
        }
        written.first = std::min(written.first, y);
        written.last = y + 1;
    }
    return written;
}

template <typename Pixel>
RowsWritten expandAs(const PictureLayout& layout, const SurfaceColours& surfaceColours, const Picture& picture,
                     SurfacePixels surface, const Picture* shown) {
    const PixelColours<Pixel> colours = pixelColours<Pixel>(surfaceColours);
    const bool whole = layout.area.width % screenWidth == 0 && layout.area.height % screenHeight == 0 &&
                       layout.area.width / screenWidth == layout.area.height / screenHeight;
    switch (whole ? layout.area.width / screenWidth : 0) {
    case 1: return expandWholeScale<Pixel, 1>(layout, colours, picture, surface, shown);
    case 2: return expandWholeScale<Pixel, 2>(layout, colours, picture, surface, shown);
    case 3: return expandWholeScale<Pixel, 3>(layout, colours, picture, surface, shown);
    case largestUnrolledScale: return expandWholeScale<Pixel, largestUnrolledScale>(layout, colours, picture, surface, shown);
    default: return expandAnyScale<Pixel>(layout, colours, picture, surface, shown);
    }
}
}  // namespace

PictureArea fitPicture(int surfaceWidth, int surfaceHeight) {
    const int scale = std::min(surfaceWidth / screenWidth, surfaceHeight / screenHeight);
    int width = screenWidth * scale;
    int height = screenHeight * scale;
    if (scale < 1) {
        width = std::min(surfaceWidth, surfaceHeight * screenWidth / screenHeight);
        height = width * screenHeight / screenWidth;
    }
    return PictureArea{(surfaceWidth - width) / 2, (surfaceHeight - height) / 2, width, height};
}

PictureLayout layOutPicture(int surfaceWidth, int surfaceHeight) {
    PictureLayout layout;
    layout.surfaceWidth = surfaceWidth;
    layout.surfaceHeight = surfaceHeight;
    layout.area = fitPicture(surfaceWidth, surfaceHeight);
    layout.sourceColumn.resize(static_cast<std::size_t>(std::max(0, layout.area.width)));
    layout.sourceRow.resize(static_cast<std::size_t>(std::max(0, layout.area.height)));
    for (int x = 0; x < layout.area.width; ++x)
        layout.sourceColumn[static_cast<std::size_t>(x)] = x * screenWidth / layout.area.width;
    for (int y = 0; y < layout.area.height; ++y)
        layout.sourceRow[static_cast<std::size_t>(y)] = y * screenHeight / layout.area.height;
    return layout;
}

RowsWritten expandPicture(const PictureLayout& layout, const SurfaceColours& colours, const Picture& picture,
                          SurfacePixels surface, const Picture* shown) {
    switch (surface.bytesPerPixel) {
    case 4: return expandAs<std::uint32_t>(layout, colours, picture, surface, shown);
    case 3: return expandAs<PackedPixel24>(layout, colours, picture, surface, shown);
    case 2: return expandAs<std::uint16_t>(layout, colours, picture, surface, shown);
    default: return expandAs<std::uint8_t>(layout, colours, picture, surface, shown);
    }
}
