// What the window puts on its surface: every surface pixel of the picture's
// area is the colour of its nearest framebuffer pixel, nothing outside the
// area is touched, and writing only the changes leaves the same surface as
// writing everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "backends/window/picture_scaler.h"

namespace {
using Picture = std::array<ColourIndex, screenWidth * screenHeight>;
constexpr std::uint8_t untouched = 0xEE;

// A colour per index whose bytes differ from each other and from `untouched`.
SurfaceColours testColours() {
    SurfaceColours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = 0x01020304u * static_cast<std::uint32_t>(i % 61 + 1) ^ 0x00A05010u;
    return colours;
}

std::unique_ptr<Picture> patternPicture(unsigned seed) {
    auto picture = std::make_unique<Picture>();
    for (std::size_t i = 0; i < picture->size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        (*picture)[i] = static_cast<ColourIndex>((seed >> 16) % 17);  // 16 is past the palette
    }
    return picture;
}

const ColourIndex* rowAt(const Picture& picture, std::size_t start) {
    return picture.data() + start;
}

struct Surface {
    int width, height, bytesPerPixel, pitch;
    std::vector<std::uint8_t> bytes;
    Surface(int w, int h, int bpp) : width(w), height(h), bytesPerPixel(bpp), pitch(w * bpp + 12) {
        bytes.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h), untouched);
    }
    SurfacePixels pixels() { return {bytes.data(), pitch, bytesPerPixel}; }
};

// The surface as it must be, worked out pixel by pixel.
std::vector<std::uint8_t> expected(const Surface& surface, const PictureLayout& layout, const Picture& picture,
                                   const SurfaceColours& colours) {
    std::vector<std::uint8_t> bytes(surface.bytes.size(), untouched);
    for (int y = 0; y < layout.area.height; ++y)
        for (int x = 0; x < layout.area.width; ++x) {
            const int source = layout.sourceRow[static_cast<std::size_t>(y)] * screenWidth +
                               layout.sourceColumn[static_cast<std::size_t>(x)];
            const std::uint32_t value = colours[picture[static_cast<std::size_t>(source)]];
            std::memcpy(&bytes[static_cast<std::size_t>((layout.area.y + y) * surface.pitch +
                                                        (layout.area.x + x) * surface.bytesPerPixel)],
                        &value, static_cast<std::size_t>(surface.bytesPerPixel));
        }
    return bytes;
}

TEST(PictureScaler, FitsTheLargestWholeScaleCentred) {
    EXPECT_EQ(fitPicture(640, 480), (PictureArea{0, 0, 640, 480}));
    EXPECT_EQ(fitPicture(1600, 1200), (PictureArea{160, 120, 1280, 960}));
    EXPECT_EQ(fitPicture(1920, 1080), (PictureArea{320, 60, 1280, 960}));
    EXPECT_EQ(fitPicture(320, 400), (PictureArea{0, 80, 320, 240}));  // smaller: reduced, 4:3
    const PictureLayout layout = layOutPicture(1280, 960);
    EXPECT_EQ(layout.sourceColumn[1279], 639);
    EXPECT_EQ(layout.sourceRow[1], 0);
}

TEST(PictureScaler, EveryScaleAndPixelSizeGivesTheNearestPixels) {
    const SurfaceColours colours = testColours();
    const auto first = patternPicture(1);
    // The second picture differs from the first in scattered pixels, a
    // whole row, and the first and last pixel.
    auto second = std::make_unique<Picture>(*first);
    for (std::size_t i = 7; i < second->size(); i += 4099) (*second)[i] ^= 5;
    for (int x = 0; x < screenWidth; ++x) (*second)[100 * screenWidth + x] = 3;
    second->front() ^= 1;
    second->back() ^= 1;
    const std::pair<int, int> sizes[] = {{640, 480}, {1280, 960}, {1600, 1200}, {1920, 1440},
                                         {2560, 1920}, {3205, 2403}, {700, 500}, {320, 240}, {333, 250}};
    for (const auto& [width, height] : sizes) {
        for (const int bytesPerPixel : {4, 3, 2, 1}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " at " << bytesPerPixel << " bytes");
            const PictureLayout layout = layOutPicture(width, height);
            Surface surface(width, height, bytesPerPixel);
            const RowsWritten all = expandPicture(layout, colours, *first, surface.pixels());
            EXPECT_EQ(all.first, 0);
            EXPECT_EQ(all.last, layout.area.height);
            ASSERT_TRUE(surface.bytes == expected(surface, layout, *first, colours));
            // Only the changes: the same surface as a full write of the second.
            const RowsWritten changed = expandPicture(layout, colours, *second, surface.pixels(), first.get());
            ASSERT_TRUE(surface.bytes == expected(surface, layout, *second, colours));
            // The band runs from the first to the last surface row that
            // shows a changed row (a reduction skips some source rows).
            int top = layout.area.height, bottom = 0;
            for (int y = 0; y < layout.area.height; ++y) {
                const auto row = static_cast<std::size_t>(layout.sourceRow[static_cast<std::size_t>(y)]) * screenWidth;
                if (std::memcmp(rowAt(*first, row), rowAt(*second, row), screenWidth) == 0) continue;
                top = std::min(top, y);
                bottom = y + 1;
            }
            EXPECT_EQ(changed.first, top);
            EXPECT_EQ(changed.last, bottom);
            // Nothing changed: nothing written.
            const RowsWritten none = expandPicture(layout, colours, *second, surface.pixels(), second.get());
            EXPECT_GE(none.first, none.last);
        }
    }
}

TEST(PictureScaler, ReportsTheBandOfChangedRows) {
    const SurfaceColours colours = testColours();
    const auto before = patternPicture(2);
    auto after = std::make_unique<Picture>(*before);
    (*after)[200 * screenWidth + 5] ^= 1;
    (*after)[210 * screenWidth + 639] ^= 1;
    const PictureLayout layout = layOutPicture(1600, 1200);
    Surface surface(1600, 1200, 4);
    expandPicture(layout, colours, *before, surface.pixels());
    const RowsWritten band = expandPicture(layout, colours, *after, surface.pixels(), before.get());
    EXPECT_EQ(band.first, 400);
    EXPECT_EQ(band.last, 422);
    EXPECT_TRUE(surface.bytes == expected(surface, layout, *after, colours));
}
}  // namespace
