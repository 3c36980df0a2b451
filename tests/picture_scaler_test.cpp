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
            const PictureArea all = expandPicture(layout, colours, *first, surface.pixels());
            EXPECT_EQ(all, layout.area);
            ASSERT_TRUE(surface.bytes == expected(surface, layout, *first, colours));
            // Only the changes: the same surface as a full write of the
            // second, and every surface pixel that changed lies inside the
            // rectangle reported for the display.
            // The copy of what the surface shows is brought up to date.
            auto shown = std::make_unique<Picture>(*first);
            const PictureArea changed = expandPicture(layout, colours, *second, surface.pixels(), shown.get());
            ASSERT_TRUE(*shown == *second);
            const std::vector<std::uint8_t> after = expected(surface, layout, *second, colours);
            ASSERT_TRUE(surface.bytes == after);
            const std::vector<std::uint8_t> before = expected(surface, layout, *first, colours);
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (after[i] == before[i]) continue;
                const int x = static_cast<int>(i % static_cast<std::size_t>(surface.pitch)) / bytesPerPixel;
                const int y = static_cast<int>(i / static_cast<std::size_t>(surface.pitch));
                ASSERT_TRUE(x >= changed.x && x < changed.x + changed.width && y >= changed.y &&
                            y < changed.y + changed.height)
                    << x << "," << y << " outside the reported rectangle";
            }
            // Nothing changed: nothing written.
            const PictureArea none = expandPicture(layout, colours, *second, surface.pixels(), shown.get());
            EXPECT_TRUE(none.width == 0 || none.height == 0);
        }
    }
}

// The rectangle for the display covers the changed runs of eight source
// pixels, scaled, and no more.
TEST(PictureScaler, ReportsTheRectangleOfChangedRuns) {
    const SurfaceColours colours = testColours();
    const auto before = patternPicture(2);
    struct Case {
        const char* description;
        std::vector<std::pair<int, int>> changes;  // column, row
        PictureArea reported;
    };
    const Case cases[] = {
        {"one pixel", {{100, 50}}, {160 + 192, 120 + 100, 16, 2}},
        {"two pixels apart", {{100, 50}, {130, 60}}, {160 + 192, 120 + 100, 80, 22}},
        {"the first and last columns", {{5, 200}, {639, 210}}, {160, 120 + 400, 1280, 22}},
    };
    const PictureLayout layout = layOutPicture(1600, 1200);
    for (const Case& c : cases) {
        auto after = std::make_unique<Picture>(*before);
        for (const auto& [column, row] : c.changes) (*after)[static_cast<std::size_t>(row * screenWidth + column)] ^= 1;
        Surface surface(1600, 1200, 4);
        expandPicture(layout, colours, *before, surface.pixels());
        auto shown = std::make_unique<Picture>(*before);
        EXPECT_EQ(expandPicture(layout, colours, *after, surface.pixels(), shown.get()), c.reported) << c.description;
        EXPECT_TRUE(surface.bytes == expected(surface, layout, *after, colours)) << c.description;
    }
}

// Written only inside the rectangle asked for: all of it without a picture
// to compare with, only what changed with one; the rest of the surface is
// not touched.
TEST(PictureScaler, WritesOnlyInsideTheRectangleAskedFor) {
    const SurfaceColours colours = testColours();
    const auto before = patternPicture(3);
    auto after = std::make_unique<Picture>(*before);
    (*after)[static_cast<std::size_t>(70 * screenWidth + 33)] ^= 1;
    const PixelRect within{30, 60, 90, 80};
    for (const auto& [width, height] : {std::pair{1280, 960}, {1920, 1080}, {700, 500}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const PictureLayout layout = layOutPicture(width, height);
        Surface surface(width, height, 4);
        const PictureArea all = expandPicture(layout, colours, *before, surface.pixels(), nullptr, within);
        Surface changes(width, height, 4);
        auto shown = std::make_unique<Picture>(*before);
        const PictureArea changed = expandPicture(layout, colours, *after, changes.pixels(), shown.get(), within);
        EXPECT_TRUE(*shown == *after);
        const std::vector<std::uint8_t> full = expected(surface, layout, *before, colours);
        const std::vector<std::uint8_t> fullAfter = expected(surface, layout, *after, colours);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<std::size_t>(y * surface.pitch + x * 4);
                const bool inside = x >= layout.area.x && x < layout.area.x + layout.area.width && y >= layout.area.y &&
                                    y < layout.area.y + layout.area.height &&
                                    [&] {
                                        const int column = layout.sourceColumn[static_cast<std::size_t>(x - layout.area.x)];
                                        const int row = layout.sourceRow[static_cast<std::size_t>(y - layout.area.y)];
                                        return column >= within.left && column < within.right && row >= within.top &&
                                               row < within.bottom;
                                    }();
                ASSERT_EQ(surface.bytes[i], inside ? full[i] : untouched) << x << "," << y;
                const bool written = changes.bytes[i] != untouched;
                ASSERT_TRUE(!written || changes.bytes[i] == fullAfter[i]) << x << "," << y;
                ASSERT_TRUE(!written || (x >= changed.x && x < changed.x + changed.width && y >= changed.y &&
                                         y < changed.y + changed.height))
                    << x << "," << y;
            }
        if (layout.area.width % screenWidth == 0) {
            const int scale = layout.area.width / screenWidth;
            EXPECT_EQ(all, (PictureArea{layout.area.x + 30 * scale, layout.area.y + 60 * scale, 60 * scale, 20 * scale}));
            EXPECT_EQ(changed, (PictureArea{layout.area.x + 32 * scale, layout.area.y + 70 * scale, 8 * scale, scale}));
        }
    }
}
}  // namespace
