// The picture's own pixels in a terminal: the kitty PNG and the sixel image
// decoded again and compared with the framebuffer whole, their place, and
// the frames that send them only when something changed.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/kitty_encoder.h"
#include "backends/terminal/pixel_frames.h"
#include "backends/terminal/sixel_encoder.h"
#include "backends/terminal/terminal_settings.h"
#include "render/frame.h"
#include "run_support.h"

namespace {
// Every colour in stripes, lines drawn past every edge and a patch of noise
// (too much for one chunk of kitty's), so that nibble order, palette, row
// repeats and the picture's edges all show.
GraphicsScreen testCard() {
    GraphicsScreen screen;
    openGraphicsScreen(screen);
    // Logical coordinates span -320 to 320 across and 240 down to -240, one unit per pixel.
    setLogicalWindow(screen, -320.0f, 240.0f, 320.0f, -240.0f);
    // One vertical line per colour, 3 pixels apart, drawn from y 300 to 200, so each starts above
    // the top edge and is clipped.
    for (int colour = 0; colour < Colour::count; ++colour) {
        const float x = -320.0f + 3.0f * static_cast<float>(colour);
        drawLine(screen, x, 300.0f, x, 200.0f, static_cast<ColourIndex>(colour));
    }
    // The diagonal starts and ends outside every edge of the window.
    drawLine(screen, -400.0f, -300.0f, 400.0f, 260.0f, Colour::yellow);
    drawLine(screen, -330.0f, -240.0f, 330.0f, -240.0f, Colour::white);
    // The circle's centre is 20 pixels from the right edge and its radius is 60, so part of it
    // falls outside.
    drawCircle(screen, 300.0f, 0.0f, 60.0f, Colour::lightRed);
    std::uint32_t noise = 12345;
    // A 128 by 64 patch written straight into the framebuffer. The top four bits of each linear
    // congruential step pick a colour from 0 to 15.
    for (int y = 300; y < 364; ++y)
        for (int x = 501; x < 629; ++x) {
            noise = noise * 1103515245u + 12345u;
            screen.pixels[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<ColourIndex>(noise >> 28);
        }
    return screen;
}

// The pixel of the scaled picture at (x, y).
ColourIndex scaledPixel(const GraphicsScreen& screen, int scale, int x, int y) {
    // Integer division gives the source pixel for a whole scale. For example, at scale 3, x 5
    // reads column 1.
    return pixelAt(screen, x / scale, y / scale);
}

// Reads four bytes at `at` with the most significant first, which is how PNG stores its integers.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::string palette;
    std::vector<ColourIndex> pixels;
    // Becomes false once any chunk's CRC fails to match.
    bool crcsHold = true;
};

// Reads back a PNG of 4-bit palette indices whose rows use the None or Up
// filter, as the encoder writes them.
DecodedPng decodePng(std::string_view png) {
    DecodedPng decoded;
    EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    std::string compressed;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 +
    // length bytes. The loop stops when fewer than 12 bytes remain.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string_view type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
        // The CRC covers the type and the data but not the length, hence the start at at + 4 and
        // the span of length + 4.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        decoded.crcsHold = decoded.crcsHold && crc == bigEndian(png, at + 8 + length);
        if (type == "IHDR") {
            decoded.width = static_cast<int>(bigEndian(data, 0));
            decoded.height = static_cast<int>(bigEndian(data, 4));
            // The bytes after width and height are bit depth 4, colour type 3 (palette), and zero
            // compression, filter and interlace methods.
            EXPECT_EQ(data.substr(8), std::string_view("\x04\x03\x00\x00\x00", 5));  // 4 bits, palette
        } else if (type == "PLTE") {
            decoded.palette = data;
        } else if (type == "IDAT") {
            // IDAT data is joined before inflating, because one zlib stream may be split across
            // several IDAT chunks.
            compressed += data;
        }
        at += 12 + length;
    }
    // Two 4-bit pixels share each byte, and every row is prefixed with one filter byte, hence
    // rowBytes + 1.
    const std::size_t rowBytes = static_cast<std::size_t>(decoded.width) / 2;
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(decoded.height));
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    // The inflated data must fill the buffer exactly; a shorter result means missing rows.
    EXPECT_EQ(rawSize, raw.size());
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    for (int y = 0; y < decoded.height; ++y) {
        const std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (rowBytes + 1)];
        // Only filter 0 (None) and filter 2 (Up) are accepted.
        EXPECT_TRUE(line[0] == 0 || line[0] == 2) << "row " << y << " filter " << int(line[0]);
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<std::uint8_t>(line[1 + i] + (line[0] == 2 ? above[i] : 0));
        for (const std::uint8_t both : row) {
            // The high nibble is the left pixel of the pair.
            decoded.pixels.push_back(static_cast<ColourIndex>(both >> 4));
            decoded.pixels.push_back(static_cast<ColourIndex>(both & 0x0f));
        }
        above = row;
    }
    return decoded;
}

TEST(KittyEncoder, ThePngIsThePictureScaled) {
    const GraphicsScreen card = testCard();
    std::string vga;
    // The expected PLTE is the red, green and blue bytes of each VGA colour in palette order.
    for (const Rgb& colour : vgaPalette) vga += {static_cast<char>(colour.red), static_cast<char>(colour.green),
                                                 static_cast<char>(colour.blue)};
    for (const int scale : {1, 2, 3}) {
        const DecodedPng png = decodePng(encodeIndexedPng(card, scale));
        EXPECT_TRUE(png.crcsHold) << scale;
        ASSERT_EQ(png.width, screenWidth * scale);
        ASSERT_EQ(png.height, screenHeight * scale);
        EXPECT_EQ(png.palette, vga);
        int differing = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x)
                differing += png.pixels[static_cast<std::size_t>(y * png.width + x)] != scaledPixel(card, scale, x, y);
        EXPECT_EQ(differing, 0) << "scale " << scale;
    }
}

// Gathers 6 bits per digit and emits a byte each time at least 8 bits are waiting, taking the top
// 8 of them. Reading stops at the first '='.
std::string base64Decoded(std::string_view text) {
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
        if ((count += 6) >= 8) bytes += static_cast<char>(bits >> (count -= 8));
    }
    return bytes;
}

// The keys and payload of each APC graphics command.
struct GraphicsCommand {
    // Each single-letter key mapped to its value, as given in "k=v" pairs.
    std::map<char, std::string> keys;
    std::string payload;
};

// Finds each APC graphics command, running from ESC _ G to ESC \, and splits the body at the first
// ';' into comma-separated keys and a payload.
std::vector<GraphicsCommand> graphicsCommands(std::string_view bytes) {
    std::vector<GraphicsCommand> commands;
    for (std::size_t at = bytes.find("\x1b_G"); at != std::string_view::npos; at = bytes.find("\x1b_G", at)) {
        const std::size_t end = bytes.find("\x1b\\", at);
        std::string_view body = bytes.substr(at + 3, end - at - 3);
        GraphicsCommand command;
        const std::size_t semicolon = body.find(';');
        std::string_view keys = body.substr(0, semicolon);
        if (semicolon != std::string_view::npos) command.payload = body.substr(semicolon + 1);
        while (!keys.empty()) {
            const std::string_view pair = keys.substr(0, keys.find(','));
            // pair[0] is the key, and substr(2) skips the key letter and its '='.
            command.keys[pair[0]] = pair.substr(2);
            // std::min keeps the last pair, which has no trailing comma, from stepping past the
            // end.
            keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
        }
        commands.push_back(command);
        // The next search starts at this command's terminator, so a payload is never searched for
        // a new command.
        at = end;
    }
    return commands;
}

TEST(KittyEncoder, SendsThePngInChunksUnderOneId) {
    const GraphicsScreen card = testCard();
    const struct {
        const char* description;
        KittyPlacement placement;
        std::map<char, std::string> placementKeys;
    } cases[] = {
        {"at its size, on a cell's corner", {1, 0, 0, 0, 0}, {}},
        {"twice its size, into a cell", {2, 5, 7, 0, 0}, {{'X', "5"}, {'Y', "7"}}},
        {"shrunk into 40x13 cells", {1, 0, 0, 40, 13}, {{'c', "40"}, {'r', "13"}}},
    };
    // The placement keys X/Y and c/r appear only in cases whose placement sets them; the first
    // case expects none.
    for (const auto& [description, placement, placementKeys] : cases) {
        const std::vector<GraphicsCommand> commands = graphicsCommands(encodeKittyImage(card, placement));
        ASSERT_GE(commands.size(), 2u) << description;  // the test card takes more than one chunk
        std::string data;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_LE(commands[i].payload.size(), kittyChunkBytes) << description;
            // m=1 means more chunks follow, and only the last chunk carries m=0.
            EXPECT_EQ(commands[i].keys.at('m'), i + 1 < commands.size() ? "1" : "0") << description;
            if (i > 0) {
                EXPECT_EQ(commands[i].keys.size(), 1u) << description << ": only m after the first";
            }
            data += commands[i].payload;
        }
        // The first chunk carries the whole command. Under the kitty graphics protocol, a=T
        // transmits and displays, f=100 marks PNG data, q=2 suppresses the terminal's replies, and
        // C=1 leaves the cursor where it is.
        std::map<char, std::string> expected = {{'a', "T"}, {'f', "100"}, {'i', std::to_string(kittyImageId)},
                                                {'p', "1"},  {'q', "2"},   {'C', "1"},
                                                {'m', "1"}};
        expected.insert(placementKeys.begin(), placementKeys.end());
        EXPECT_EQ(commands[0].keys, expected) << description;
        // The joined payloads decode to the very bytes encodeIndexedPng produces at the same
        // scale.
        EXPECT_EQ(base64Decoded(data), encodeIndexedPng(card, placement.scale)) << description;
    }
    // The other commands name the same image.
    const std::string id = "i=" + std::to_string(kittyImageId);
    // Deleting, leaving and querying all carry the same i=<id>.
    for (const std::string_view command : {kittyDeleteImage, kittyLeaveSequence, kittyGraphicsQuery})
        EXPECT_NE(command.find(id), std::string_view::npos) << command;
}

// Paints a sixel image the way a terminal does, from a blank canvas of
// `untouched`: each colour's sixels over the band, '$' back to its start,
// '-' down six rows, "!n" repeats.
struct SixelCanvas {
    int width = 0;
    int height = 0;
    std::vector<int> pixels;  // palette index, or -1 where nothing was drawn
    // Filled from "#n;2;r;g;b" colour definitions.
    std::map<int, std::vector<int>> colours;  // index: r, g, b percents
};

SixelCanvas paintSixel(std::string_view bytes) {
    SixelCanvas canvas;
    // The stream must begin with the DCS "0;1q" header followed by raster attributes
    // "1;1;width;height".
    EXPECT_TRUE(bytes.starts_with("\x1bP0;1q\"1;1;")) << bytes.substr(0, 12);
    EXPECT_TRUE(bytes.ends_with("\x1b\\"));
    std::size_t at = bytes.find('"') + 1;
    const auto number = [&] {
        int value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    // Skips the two aspect numbers of the raster attributes; the width and height follow.
    number();
    ++at;
    number();
    ++at;
    canvas.width = number();
    ++at;
    canvas.height = number();
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width * canvas.height), -1);
    int x = 0, band = 0, colour = 0;
    // Stops before the closing ESC \, which takes the last two bytes.
    while (at < bytes.size() - 2) {
        const char c = bytes[at];
        if (c == '#') {
            ++at;
            colour = number();
            // "#n" alone selects a colour, while "#n;..." also defines it. values[0] is the colour
            // system number, so the percents are values 1 to 3.
            if (bytes[at] == ';') {
                std::vector<int> values;
                while (bytes[at] == ';') {
                    ++at;
                    values.push_back(number());
                }
                canvas.colours[colour] = {values[1], values[2], values[3]};
            }
        } else if (c == '$') {
            x = 0;
            ++at;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++at;
        } else {
            int count = 1;
            if (c == '!') {
                ++at;
                count = number();
            }
            // A sixel character minus '?' gives six bits. Bit k paints row band*6 + k, so bit 0 is
            // the top row of the band.
            const int bits = bytes[at++] - '?';
            EXPECT_TRUE(bits >= 0 && bits < 64) << "at " << at;
            // "!n" repeats the next sixel n times, and x advances once per copy.
            for (int i = 0; i < count; ++i, ++x)
                for (int k = 0; k < 6; ++k) {
                    const int y = band * 6 + k;
                    if ((bits >> k & 1) && x < canvas.width && y < canvas.height)
                        canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)] = colour;
                    // Any set bit beyond the declared width or height fails the test.
                    EXPECT_TRUE(!(bits >> k & 1) || (x < canvas.width && y < canvas.height)) << "outside the image";
                }
        }
    }
    return canvas;
}

// left and top are in scaled pixels, so the last case starts partway through a source pixel: left
// 3 at scale 2 falls in the second half of column 1.
TEST(SixelEncoder, TheImageIsThePartOfThePictureAsked) {
    const GraphicsScreen card = testCard();
    const struct {
        const char* description;
        SixelArea area;
    } cases[] = {
        {"the whole picture", {1, 0, 0, 640, 480, 0, 0}},
        {"twice its size", {2, 0, 0, 1280, 960, 0, 0}},
        {"three times, within a cell", {3, 0, 0, 1920, 1440, 5, 11}},
        {"the middle of it, at its size", {1, 80, 45, 480, 390, 3, 4}},
        {"the middle, at twice its size, cut in a pixel", {2, 3, 1, 1001, 777, 0, 2}},
    };
    for (const auto& [description, area] : cases) {
        const SixelCanvas canvas = paintSixel(encodeSixelImage(card, area));
        ASSERT_EQ(canvas.width, area.padLeft + area.width) << description;
        ASSERT_EQ(canvas.height, area.padTop + area.height) << description;
        int differing = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                // Padding to the left of and above the area must stay unpainted (-1) in the
                // decoded canvas.
                const bool padding = x < area.padLeft || y < area.padTop;
                const int expected = padding ? -1
                                             : scaledPixel(card, area.scale, area.left + x - area.padLeft,
                                                           area.top + y - area.padTop);
                differing += canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)] != expected;
            }
        EXPECT_EQ(differing, 0) << description;
        // All 16 palette entries are defined, whichever colours the area uses.
        ASSERT_EQ(canvas.colours.size(), 16u) << description;
        for (int colour = 0; colour < Colour::count; ++colour) {
            const Rgb& rgb = vgaPalette[static_cast<std::size_t>(colour)];
            EXPECT_EQ(canvas.colours.at(colour),
                      (std::vector<int>{sixelPercent(rgb.red), sixelPercent(rgb.green), sixelPercent(rgb.blue)}));
        }
    }
    // Percents nearest the VGA levels.
    EXPECT_EQ(sixelPercent(0x00), 0);
    // Percents are rounded to the nearest value: 0x55 is 85, and 85 * 100 / 255 = 33.3, giving 33.
    // 0xAA is 170, giving 66.7, which rounds to 67.
    EXPECT_EQ(sixelPercent(0x55), 33);
    EXPECT_EQ(sixelPercent(0xAA), 67);
    EXPECT_EQ(sixelPercent(0xFF), 100);
}

// For example, 150x56 cells of 9x18 pixels make 1350x1008 pixels, room for scale 2 at 1280x960.
// The horizontal margin of 35 pixels is column 3 plus 8 pixels, and the vertical margin of 24 is
// row 1 plus 6.
TEST(PixelFrames, PlacesThePictureAtTheLargestWholeScaleCentred) {
    const struct {
        const char* description;
        TerminalSize size;
        PixelSize cell;
        LargerPicture larger;
        PixelSize largest;
        PixelPlace place;  // scale, column, row, offsetX, offsetY, left, top, width, height, columns, rows
    } cases[] = {
        {"kitty 150x56 of 9x18: twice", {150, 56}, {9, 18}, LargerPicture::shrink, {},
         {2, 3, 1, 8, 6, 0, 0, 1280, 960, 0, 0}},
        {"just fits: once, no margin", {80, 30}, {8, 16}, LargerPicture::crop, {}, {1, 0, 0, 0, 0, 0, 0, 640, 480, 0, 0}},
        {"exactly three times", {240, 90}, {8, 16}, LargerPicture::crop, {}, {3, 0, 0, 0, 0, 0, 0, 1920, 1440, 0, 0}},
        {"xterm 120x40 of 6x13", {120, 40}, {6, 13}, LargerPicture::crop, {}, {1, 6, 1, 4, 7, 0, 0, 640, 480, 0, 0}},
        {"room for twice, but the terminal takes 1000x1000", {220, 78}, {6, 13}, LargerPicture::crop, {1000, 1000},
         {1, 56, 20, 4, 7, 0, 0, 640, 480, 0, 0}},
        {"too small for sixel: its middle", {80, 24}, {6, 13}, LargerPicture::crop, {},
         {1, 0, 0, 0, 0, 80, 84, 480, 312, 0, 0}},
        {"too narrow only: the middle columns", {100, 40}, {6, 13}, LargerPicture::crop, {},
         {1, 0, 1, 0, 7, 20, 0, 600, 480, 0, 0}},
        {"too small for kitty: shrunk into 4:3 cells", {80, 24}, {9, 18}, LargerPicture::shrink, {},
         {1, 8, 0, 0, 0, 0, 0, 640, 480, 64, 24}},
    };
    // In the 1000x1000 case, 220x78 cells of 6x13 make 1320x1014 pixels, which is room for scale
    // 2, but the cap keeps scale 1. The margin of 340 pixels is column 56 plus 4, and the margin
    // of 267 is row 20 plus 7.
    for (const auto& [description, size, cell, larger, largest, place] : cases)
        EXPECT_EQ(placePixels(size, cell, larger, largest), place) << description;
}

// A picture and its text screens in one size of terminal, frame after frame.
struct PixelTerminal {
    // The mode is held by reference, so the mode passed in must outlive the terminal.
    explicit PixelTerminal(const OutputMode& shownBy) : mode(shownBy) {}
    const OutputMode& mode;
    // 100x40 cells of 9x18 pixels make 900x720 pixels, room for the picture once but not twice.
    CellView view{{100, 40}, {1, 2}, &brailleCells, {9, 18}, {}};
    // Records what the terminal now shows and is updated by each call of show, so every frame is
    // encoded against the one before it.
    ShownScreen shown;

    std::string show(const GraphicsScreen& screen) { return mode.encodeFrame(screen, view, ColourDepth::ansi16, shown); }
};

bool has(const std::string& bytes, std::string_view part) {
    return bytes.find(part) != std::string::npos;
}

TEST(PixelFrames, AnImageOnlyWhenThePictureChanged) {
    HeadlessRun intro = runHeadless("Idle");  // still on the intro screen
    HeadlessRun turning = runHeadless("Enter Idle*3");
    // A copy of the picture redrawn with the rotation one unit further on, so it differs from the
    // picture.
    GraphicsScreen turned = turning.platform->screen;
    turning.scene.rotationAngle += 1.0f;
    drawFrame(turning.scene, turning.points, turned);
    const GraphicsScreen& picture = turning.platform->screen;

    for (const char* name : {"kitty", "sixel"}) {
        PixelTerminal terminal{outputModeNamed(name)};
        // The start of an image: kitty's transmit-and-display command, or the sixel DCS header.
        const std::string_view image = std::string_view(name) == "kitty" ? "\x1b_Ga=T" : "\x1bP0;1q";
        // The intro is text, byte for byte as the cells send it.
        ShownCells cells;
        // A text screen goes out exactly as the cell encoder would send it, even when the mode can
        // show pixels.
        EXPECT_EQ(terminal.show(intro.platform->screen),
                  encodeFrame(intro.platform->screen, terminal.view, ColourDepth::ansi16, cells))
            << name;
        const std::string first = terminal.show(picture);
        EXPECT_TRUE(has(first, image)) << name;
        // The centred picture has a 260-pixel margin across, which is column 14 plus 4, and 240
        // pixels down, which is row 6 plus 12. The 1-based cursor position is therefore row 7,
        // column 15.
        EXPECT_TRUE(has(first, "\x1b[7;15H")) << name << ": the cursor to the image's cell";
        EXPECT_TRUE(first.starts_with(beginSynchronized) && first.ends_with(endSynchronized)) << name;
        // An unchanged picture against the recorded state produces no bytes at all.
        EXPECT_EQ(terminal.show(picture), "") << name << ": unchanged, nothing";
        const std::string turn = terminal.show(turned);
        EXPECT_TRUE(has(turn, image) && !has(turn, "\x1b[2J")) << name << ": the new image over the old";
        // Back to the help screen: the image goes.
        const std::string help = terminal.show(intro.platform->screen);
        EXPECT_FALSE(has(help, image)) << name;
        if (std::string_view(name) == "kitty")
            EXPECT_TRUE(has(help, kittyDeleteImage) && !has(help, "\x1b[2J")) << name;
        else
            EXPECT_TRUE(has(help, "\x1b[2J")) << name << ": a clear takes sixel pixels with it";
        // A resize clears the screen and sends the picture again, re-fitted.
        terminal.show(picture);
        // The larger terminal fits scale 2, so the image is encoded again rather than reused.
        terminal.view.size = {150, 56};
        const std::string resized = terminal.show(picture);
        EXPECT_TRUE(has(resized, "\x1b[2J") && has(resized, image)) << name;
        // A terminal that gave no pixel size: cells.
        PixelTerminal unsized{outputModeNamed(name)};
        // With no cell pixel size known, output must match plain cell encoding byte for byte.
        unsized.view.cellPixels = {};
        const std::string cellsOnly = unsized.show(picture);
        EXPECT_FALSE(has(cellsOnly, image)) << name;
        ShownCells braille;
        EXPECT_EQ(cellsOnly, encodeFrame(picture, unsized.view, ColourDepth::ansi16, braille)) << name;
    }
    // At 150x56 cells of 9x18 pixels the picture goes in at scale 2 with an 8-pixel offset, so the
    // first command carries X and the PNG is encoded at scale 2.
    const std::string twice = [&] {
        PixelTerminal kitty{outputModeNamed("kitty")};
        kitty.view.size = {150, 56};
        return kitty.show(picture);
    }();
    EXPECT_EQ(graphicsCommands(twice)[0].keys.count('X'), 1u);
    EXPECT_EQ(base64Decoded([&] {
                  std::string data;
                  for (const GraphicsCommand& command : graphicsCommands(twice)) data += command.payload;
                  return data;
              }()),
              encodeIndexedPng(picture, 2));
}
}  // namespace
