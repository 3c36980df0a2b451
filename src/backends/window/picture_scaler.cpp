#include "backends/window/picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// A three-byte pixel, for the rare 24-bit surface.
struct PackedPixel24 {
    std::array<std::uint8_t, 3> bytes;
};

// Source pixels compared and written together when only changes are
// written: one 64-bit comparison.
constexpr int runLength = 8;
static_assert(screenWidth % runLength == 0);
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

// The surface rectangle written so far, in picture coordinates (surface
// pixels from the picture's top-left corner).
struct WrittenArea {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = 0;
    int bottom = 0;

    void add(int x, int y, int width, int height) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + width);
        bottom = std::max(bottom, y + height);
    }

    PictureArea onSurface(const PictureLayout& layout) const {
        if (left >= right || top >= bottom) return PictureArea{layout.area.x, layout.area.y, 0, 0};
        return PictureArea{layout.area.x + left, layout.area.y + top, right - left, bottom - top};
    }
};

// Where surface pixels go for a whole scale: surface rows
// [s * scale, s * scale + scale) all show source row s, and surface column x
// shows source column x / scale.
template <typename Pixel, int scale>
struct WholeScaleSurface {
    std::uint8_t* top;
    int pitch;

    // The surface's byte for source row `row`, copy `copy` of it, source
    // column `column`.
    std::uint8_t* at(int row, int copy, int column) const {
        return top + static_cast<std::ptrdiff_t>(row * scale + copy) * pitch +
               static_cast<std::ptrdiff_t>(column * scale) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
    }
};

// Every pixel inside `within`: each source row expanded once into a buffer
// and copied from there to each of its surface rows, so that the surface is
// only written, never read back.
template <typename Pixel, int scale>
PictureArea expandWholeRows(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                            WholeScaleSurface<Pixel, scale> surface, const PixelRect& within) {
    std::array<Pixel, screenWidth * scale> expanded;
    const int width = within.right - within.left;
    for (int source = within.top; source < within.bottom; ++source) {
        const ColourIndex* row = picture.data() + static_cast<std::size_t>(source) * screenWidth;
        expandRun<Pixel, scale>(expanded.data(), row + within.left, width, colours);
        for (int copy = 0; copy < scale; ++copy)
            std::memcpy(surface.at(source, copy, within.left), expanded.data(),
                        sizeof(Pixel) * static_cast<std::size_t>(width * scale));
    }
    WrittenArea written;
    written.add(within.left * scale, within.top * scale, width * scale, (within.bottom - within.top) * scale);
    return written.onSurface(layout);
}

// How far ahead the memory a present will touch is asked for. Between two
// presents the program sleeps and the display server reads the surface, so
// the copy of the shown picture and the surface are usually far from the
// cache: asking for them rows and runs ahead keeps many reads in flight
// instead of waiting for each in turn.
constexpr int rowsAhead = 8;
constexpr std::size_t runsAhead = 24;
constexpr int cacheLine = 64;
// Changed runs found before any is written.
constexpr std::size_t runBatch = 256;

void prefetchForReading(const void* address) {
    __builtin_prefetch(address, 0);
}
void prefetchForWriting(const void* address) {
    __builtin_prefetch(address, 1);
}

// Only the pixels that differ from `shown`, in whole runs: the runs that
// changed are found first, a batch at a time, and then written, each run
// expanded once and copied to each of its surface rows.
template <typename Pixel, int scale>
PictureArea expandChangedRuns(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                              WholeScaleSurface<Pixel, scale> surface, Picture& shown, const PixelRect& within) {
    struct Run {
        std::uint16_t row;
        std::uint16_t column;
    };
    std::array<Run, runBatch> runs;
    std::size_t found = 0;
    WrittenArea written;
    const auto writeRuns = [&] {
        std::array<Pixel, runLength * scale> expanded;
        for (std::size_t i = 0; i < found; ++i) {
            if (i + runsAhead < found)
                for (int copy = 0; copy < scale; ++copy)
                    prefetchForWriting(surface.at(runs[i + runsAhead].row, copy, runs[i + runsAhead].column));
            const Run run = runs[i];
            expandRun<Pixel, scale>(expanded.data(),
                                    picture.data() + static_cast<std::size_t>(run.row) * screenWidth + run.column,
                                    runLength, colours);
            for (int copy = 0; copy < scale; ++copy)
                std::memcpy(surface.at(run.row, copy, run.column), expanded.data(), sizeof expanded);
            written.add(run.column * scale, run.row * scale, runLength * scale, scale);
        }
        found = 0;
    };
    // Whole runs around the columns asked for.
    const int from = within.left / runLength * runLength;
    const int to = (within.right + runLength - 1) / runLength * runLength;
    const auto length = static_cast<std::size_t>(to - from);
    for (int source = within.top; source < within.bottom; ++source) {
        if (source + rowsAhead < within.bottom)
            for (int x = from; x < to; x += cacheLine)
                prefetchForReading(shown.data() + static_cast<std::size_t>(source + rowsAhead) * screenWidth + x);
        const std::size_t start = static_cast<std::size_t>(source) * screenWidth;
        const ColourIndex* row = picture.data() + start;
        ColourIndex* before = shown.data() + start;
        if (std::memcmp(row + from, before + from, length) == 0) continue;
        for (int x = from; x < to; x += runLength) {
            if (runsEqual(row + x, before + x)) continue;
            std::memcpy(before + x, row + x, runLength);
            runs[found++] = Run{static_cast<std::uint16_t>(source), static_cast<std::uint16_t>(x)};
            if (found == runs.size()) writeRuns();
        }
    }
    writeRuns();
    return written.onSurface(layout);
}

template <typename Pixel, int scale>
PictureArea expandWholeScale(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                             SurfacePixels surface, Picture* shown, const PixelRect& within) {
    const WholeScaleSurface<Pixel, scale> target{pictureTop<Pixel>(layout, surface), surface.pitch};
    if (!shown) return expandWholeRows<Pixel, scale>(layout, colours, picture, target, within);
    return expandChangedRuns<Pixel, scale>(layout, colours, picture, target, *shown, within);
}

// Any other size: each surface pixel takes its nearest source pixel; a
// surface row whose source row changed is written whole.
template <typename Pixel>
PictureArea expandAnyScale(const PictureLayout& layout, const PixelColours<Pixel>& colours, const Picture& picture,
                           SurfacePixels surface, Picture* shown, const PixelRect& within) {
    std::uint8_t* const top = pictureTop<Pixel>(layout, surface);
    const std::size_t rowBytes = static_cast<std::size_t>(layout.area.width) * sizeof(Pixel);
    const auto width = static_cast<std::size_t>(within.right - within.left);
    WrittenArea written;
    int previousSource = -1;
    const Pixel* previousRow = nullptr;
    for (int y = 0; y < layout.area.height; ++y) {
        const int source = layout.sourceRow[static_cast<std::size_t>(y)];
        if (source < within.top || source >= within.bottom) continue;
        const std::size_t start = static_cast<std::size_t>(source) * screenWidth + static_cast<std::size_t>(within.left);
        if (shown && std::memcmp(picture.data() + start, shown->data() + start, width) == 0) continue;
        auto* row = reinterpret_cast<Pixel*>(top + static_cast<std::ptrdiff_t>(y) * surface.pitch);
        if (source == previousSource) {
            std::memcpy(row, previousRow, rowBytes);
        } else {
            const ColourIndex* from = picture.data() + static_cast<std::size_t>(source) * screenWidth;
            for (int x = 0; x < layout.area.width; ++x)
                row[x] = colours[from[layout.sourceColumn[static_cast<std::size_t>(x)]]];
            previousSource = source;
            previousRow = row;
        }
        written.add(0, y, layout.area.width, 1);
    }
    if (shown) {
        for (int source = within.top; source < within.bottom; ++source) {
            const std::size_t start = static_cast<std::size_t>(source) * screenWidth + static_cast<std::size_t>(within.left);
            std::memcpy(shown->data() + start, picture.data() + start, width);
        }
    }
    return written.onSurface(layout);
}

template <typename Pixel>
PictureArea expandAs(const PictureLayout& layout, const SurfaceColours& surfaceColours, const Picture& picture,
                     SurfacePixels surface, Picture* shown, const PixelRect& within) {
    const PixelColours<Pixel> colours = pixelColours<Pixel>(surfaceColours);
    const bool whole = layout.area.width % screenWidth == 0 && layout.area.height % screenHeight == 0 &&
                       layout.area.width / screenWidth == layout.area.height / screenHeight;
    switch (whole ? layout.area.width / screenWidth : 0) {
    case 1: return expandWholeScale<Pixel, 1>(layout, colours, picture, surface, shown, within);
    case 2: return expandWholeScale<Pixel, 2>(layout, colours, picture, surface, shown, within);
    case 3: return expandWholeScale<Pixel, 3>(layout, colours, picture, surface, shown, within);
    case largestUnrolledScale:
        return expandWholeScale<Pixel, largestUnrolledScale>(layout, colours, picture, surface, shown, within);
    default: return expandAnyScale<Pixel>(layout, colours, picture, surface, shown, within);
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

PictureArea expandPicture(const PictureLayout& layout, const SurfaceColours& colours, const Picture& picture,
                          SurfacePixels surface, Picture* shown, const PixelRect& within) {
    const PixelRect clipped{std::max(within.left, 0), std::max(within.top, 0), std::min(within.right, screenWidth),
                            std::min(within.bottom, screenHeight)};
    if (isEmpty(clipped)) return PictureArea{layout.area.x, layout.area.y, 0, 0};
    PictureArea written;
    switch (surface.bytesPerPixel) {
    case 4: written = expandAs<std::uint32_t>(layout, colours, picture, surface, shown, clipped); break;
    case 3: written = expandAs<PackedPixel24>(layout, colours, picture, surface, shown, clipped); break;
    case 2: written = expandAs<std::uint16_t>(layout, colours, picture, surface, shown, clipped); break;
    default: written = expandAs<std::uint8_t>(layout, colours, picture, surface, shown, clipped); break;
    }
    return written;
}
