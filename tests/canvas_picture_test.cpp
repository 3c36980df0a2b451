// What the page's canvas is sent: the whole picture in the VGA colours, and
// only the band of rows that changed.
#include <gtest/gtest.h>

#include <memory>

#include "backends/browser/canvas_picture.h"
#include "screen/palette.h"

namespace {
using Pixels = std::array<ColourIndex, screenWidth * screenHeight>;

// Every byte of the RGBA picture checked against the palette.
void expectRgbaOf(const CanvasPicture& picture, const Pixels& pixels) {
    // ASSERT stops at the first wrong byte, so one bad pixel does not flood the output. Alpha must
    // always be fully opaque.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb colour = vgaPalette[pixels[i]];
        const std::uint8_t* rgba = &picture.rgba[i * canvasBytesPerPixel];
        ASSERT_EQ(rgba[0], colour.red) << "pixel " << i;
        ASSERT_EQ(rgba[1], colour.green) << "pixel " << i;
        ASSERT_EQ(rgba[2], colour.blue) << "pixel " << i;
        ASSERT_EQ(rgba[3], 0xFF) << "pixel " << i;
    }
}

TEST(CanvasPicture, StartsBlackAndSendsNothingForABlackFrame) {
    // Both full-screen buffers are put on the heap to keep them off the test's stack.
    auto picture = std::make_unique<CanvasPicture>();
    auto pixels = std::make_unique<Pixels>();
    expectRgbaOf(*picture, *pixels);
    // A fresh picture already matches an all-black frame, so there is no band to send.
    EXPECT_TRUE(updateCanvasPicture(*picture, *pixels).empty());
}

TEST(CanvasPicture, SendsTheBandOfChangedRowsInTheirColours) {
    auto picture = std::make_unique<CanvasPicture>();
    auto pixels = std::make_unique<Pixels>();
    struct Case {
        const char* description;
        int firstRow, lastRow;  // rows drawn in, inclusive
    };
    const Case cases[] = {
        {"one row", 100, 100},
        {"the first and the last row: the band spans the picture", 0, screenHeight - 1},
        {"rows far apart: the band holds the unchanged rows between", 7, 401},
    };
    ColourIndex colour = 1;
    for (const Case& c : cases) {
        // Every third pixel of the first and last rows is set. The colour varies with x, so a
        // channel mix-up in the palette lookup shows.
        for (int y : {c.firstRow, c.lastRow})
            for (int x = 0; x < screenWidth; x += 3)
                (*pixels)[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<ColourIndex>(colour + x % 15);
        // Each case uses new colours, so its rows differ from the previous case's even where they
        // coincide.
        ++colour;
        const RowBand band = updateCanvasPicture(*picture, *pixels);
        EXPECT_EQ(band.first, c.firstRow) << c.description;
        // The band is half-open: last is one past the last changed row, so row 100 alone gives
        // [100, 101).
        EXPECT_EQ(band.last, c.lastRow + 1) << c.description;
        expectRgbaOf(*picture, *pixels);
        // The picture remembers what it sent, so the same pixels again produce an empty band.
        EXPECT_TRUE(updateCanvasPicture(*picture, *pixels).empty()) << c.description << ": sent again";
    }
}

// Changes are found against the stored picture, not against black. A pixel returning to black is
// therefore a change, and its band is the last row alone, [screenHeight - 1, screenHeight).
TEST(CanvasPicture, APixelBackToBlackIsSent) {
    auto picture = std::make_unique<CanvasPicture>();
    auto pixels = std::make_unique<Pixels>();
    const std::size_t last = pixels->size() - 1;
    (*pixels)[last] = Colour::white;
    updateCanvasPicture(*picture, *pixels);
    (*pixels)[last] = Colour::black;
    const RowBand band = updateCanvasPicture(*picture, *pixels);
    EXPECT_EQ(band.first, screenHeight - 1);
    EXPECT_EQ(band.last, screenHeight);
    expectRgbaOf(*picture, *pixels);
}
}  // namespace
