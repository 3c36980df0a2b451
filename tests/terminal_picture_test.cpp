// The picture on terminal cells, and the bytes that update a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/cell_encoder.h"
#include "backends/terminal/picture_cells.h"
#include "backends/terminal/terminal_picture.h"
#include "render/frame.h"
#include "run_support.h"

namespace {
// Every lit graphics cell in GraphicsFitCentredInFourToThree must carry a glyph from this range of
// 256 braille patterns.
constexpr char32_t brailleFirst = 0x2800, brailleLast = 0x28ff;

// A terminal just capable enough to replay what the encoder writes: cursor
// moves (CUP, CUF, CUB, CUD, CHA, CR, LF, BS), SGR colours, erase display,
// UTF-8 text, with autowrap off.
struct MiniTerminal {
    TerminalSize size;
    // One cell per position, row-major: position (column, row) is index row * size.columns +
    // column.
    std::vector<TerminalCell> cells;
    // Zero-based cursor; CUP's one-based parameters are turned into these.
    int row = 0, column = 0;
    // The foreground colour given to glyphs written next; only SGR foreground parameters change
    // it.
    ColourIndex colour = Colour::white;
    bool uncoloured = false;  // NO_COLOR: any colour escape is a fault

    explicit MiniTerminal(TerminalSize s, bool noColours = false)
        : size(s), cells(static_cast<std::size_t>(s.columns * s.rows)), uncoloured(noColours) {}

    // Maps SGR parameters back to a VGA colour index: 38;2;r;g;b by an exact match in vgaPalette,
    // 38;5;n by its place in indexed256OfVga, 30–37 and 90–97 through the ANSI order; background
    // parameters are skipped, other parameters leave the colour as it was.
    void setColour(const std::vector<int>& parameters) {
        if (uncoloured) {
            // Without colours the encoder may still reset attributes, but any list other than a
            // lone 0 fails the test.
            EXPECT_EQ(parameters, std::vector<int>{0}) << "only SGR 0 without colours";
        }
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int p = parameters[i];
            // The i + 4 bound makes sure 2 and all of r, g, b are present; with no matching
            // palette entry the colour stays, and with several the last wins.
            if (p == 38 && i + 4 < parameters.size() && parameters[i + 1] == 2) {
                for (int c = 0; c < Colour::count; ++c) {
                    const Rgb rgb = vgaPalette[static_cast<std::size_t>(c)];
                    if (rgb.red == parameters[i + 2] && rgb.green == parameters[i + 3] && rgb.blue == parameters[i + 4])
                        colour = static_cast<ColourIndex>(c);
                }
                // Skips 2;r;g;b so the loop resumes at the next attribute.
                i += 4;
            } else if (p == 38 && i + 2 < parameters.size() && parameters[i + 1] == 5) {
                // The index must be one the encoder's table gives out, and its place in that table
                // is the VGA colour.
                const auto* found = std::find(indexed256OfVga.begin(), indexed256OfVga.end(), parameters[i + 2]);
                EXPECT_NE(found, indexed256OfVga.end()) << parameters[i + 2];
                colour = static_cast<ColourIndex>(found - indexed256OfVga.begin());
                i += 2;
            } else if (p == 48 && i + 2 < parameters.size() && parameters[i + 1] == 5) {
                // Backgrounds are consumed and ignored: the grid records only glyph and
                // foreground.
                i += 2;
            } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
                // ANSI numbers black, red, green, yellow, blue, magenta, cyan, white, while VGA
                // has blue at 1 and red at 4; so 31 gives 4 and 94 gives vgaOfAnsi[4] + 8 = 9.
                static constexpr int vgaOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
                colour = static_cast<ColourIndex>(vgaOfAnsi[p % 10] + (p >= 90 ? 8 : 0));
            } else if (p == 48 && i + 4 < parameters.size()) {
                i += 4;
            }
        }
    }

    // Replays encoder output onto the grid: only CSI escapes are accepted, and text is ASCII or
    // three-byte UTF-8, the lengths the braille and block glyphs need.
    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                // An ESC not opening a CSI fails the test and returns from feed.
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t end = i + 2;
                while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                const std::string body(bytes.substr(i + 2, end - i - 2));
                std::vector<int> numbers;
                // Private sequences such as ?2026h get no numbers; their h and l are ignored
                // below.
                if (!body.empty() && body[0] != '?') {
                    std::size_t start = 0;
                    // The <= bound also reads an empty field after a trailing ';'; empty fields
                    // become 0, so "12;40" gives {12, 40} and ";5" gives {0, 5}.
                    while (start <= body.size()) {
                        const std::size_t semi = std::min(body.find(';', start), body.size());
                        numbers.push_back(semi > start ? std::stoi(body.substr(start, semi - start)) : 0);
                        start = semi + 1;
                    }
                }
                // Missing or zero parameters take the default, as in CSI, so a bare "\x1b[H" homes
                // the cursor to row 0, column 0.
                const auto number = [&](std::size_t k, int fallback) {
                    return k < numbers.size() && numbers[k] > 0 ? numbers[k] : fallback;
                };
                switch (bytes[end]) {
                case 'H': row = number(0, 1) - 1; column = number(1, 1) - 1; break;
                case 'C': column += number(0, 1); break;
                case 'D': column -= number(0, 1); break;
                case 'B': row += number(0, 1); break;
                case 'G': column = number(0, 1) - 1; break;
                case 'm': setColour(numbers); break;
                // Erase display is applied to the whole grid whatever its parameter, and leaves
                // the cursor where it was.
                case 'J': std::fill(cells.begin(), cells.end(), TerminalCell{}); break;
                case 'h': case 'l': break;
                // Any other final byte fails the test, which holds the encoder to this set of
                // sequences.
                default: ADD_FAILURE() << "unexpected sequence " << body << bytes[end];
                }
                i = end + 1;
            } else if (byte == '\r') {
                column = 0;
                ++i;
            } else if (byte == '\b') {
                // Backspace stops at column 0; line feed below moves down only, with no scrolling.
                column = std::max(column - 1, 0);
                ++i;
            } else if (byte == '\n') {
                ++row;
                ++i;
            } else {
                // A lead byte of 0xe0 or more starts three-byte UTF-8: E2 A3 BF gives (2 << 12) |
                // (0x23 << 6) | 0x3f = U+28FF.
                char32_t glyph = byte;
                if (byte >= 0xe0) {
                    glyph = ((byte & 0x0fu) << 12) | ((bytes[i + 1] & 0x3fu) << 6) | (bytes[i + 2] & 0x3fu);
                    i += 3;
                } else {
                    ++i;
                }
                // Every glyph must land on the grid, so a cursor move past an edge shows up here.
                ASSERT_TRUE(row >= 0 && row < size.rows && column >= 0 && column < size.columns);
                // Without colours, every glyph that shows must have been written in the default
                // white.
                ASSERT_TRUE(!uncoloured || glyph == U' ' || colour == Colour::white) << "a colour without colours";
                // Spaces are stored black, the same rule visible applies to the expected cells.
                cells[static_cast<std::size_t>(row * size.columns + column)] =
                    TerminalCell{glyph, glyph == U' ' ? Colour::black : colour};
                // Autowrap is off: at the last column the cursor stays, and a further glyph
                // overwrites that cell.
                if (column + 1 < size.columns) ++column;
            }
        }
    }
};

// Spaces carry no colour worth comparing: only what shows counts.
std::vector<TerminalCell> visible(std::vector<TerminalCell> cells) {
    // Brings composed cells to the form feed stores, so the two grids compare cell for cell.
    for (TerminalCell& cell : cells)
        if (cell.glyph == U' ') cell.colour = Colour::black;
    return cells;
}

// The glyphs of one row as a string, for searching text with find.
std::u32string rowText(const std::vector<TerminalCell>& cells, TerminalSize size, int row) {
    std::u32string text;
    for (int column = 0; column < size.columns; ++column)
        text += cells[static_cast<std::size_t>(row * size.columns + column)].glyph;
    return text;
}

// The run's scene drawn turned to each angle.
std::vector<GraphicsScreen> framesAt(HeadlessRun& run, std::initializer_list<float> angles) {
    // Each angle is drawn into the platform's screen and copied out; the run's scene keeps the
    // last angle.
    std::vector<GraphicsScreen> frames;
    for (const float angle : angles) {
        run.scene.rotationAngle = angle;
        drawFrame(run.scene, run.points, run.platform->screen);
        frames.push_back(run.platform->screen);
    }
    return frames;
}

// A run three units past Enter, plus the same scene drawn with its angle raised by 1 into a copy
// of the screen, leaving run.scene unchanged.
struct Frames {
    HeadlessRun run = runHeadless("Enter", 3.0);
    GraphicsScreen turned;

    Frames() {
        SceneState scene = run.scene;
        scene.rotationAngle += 1.0f;
        turned = run.platform->screen;
        drawFrame(scene, run.points, turned);
    }
};

TEST(TerminalPicture, IntroShowsAsTextOnTheFullGrid) {
    const HeadlessRun intro = runHeadless("");
    const TerminalSize size{200, 70};
    const auto cells = composeCells(intro.platform->screen, size);
    // The text grid is centred, with integer halving of the spare rows and columns.
    const int top = (70 - textRows) / 2, left = (200 - textColumns) / 2;
    const std::u32string title = rowText(cells, size, top + 1);
    // The title starts 27 columns into the text grid and is drawn light cyan.
    EXPECT_EQ(title.find(U"Vorticlastrine"), static_cast<std::size_t>(left + 27));
    EXPECT_EQ(cells[static_cast<std::size_t>((top + 1) * 200 + left + 27)].colour, Colour::lightCyan);
    // The prompt is drawn in black first: blank, not shown in some colour.
    EXPECT_EQ(title.find(U"push a key"), std::u32string::npos);
    EXPECT_EQ(rowText(cells, size, top + 26).find(U"-> SPACE  = END"), static_cast<std::size_t>(left + 11));
}

TEST(TerminalPicture, IntroStaysReadableOnSmallTerminals) {
    const HeadlessRun intro = runHeadless("");
    const GraphicsScreen& screen = intro.platform->screen;
    std::size_t shownInText = 0;
    // Counts text cells that show: not a space and not drawn in black.
    for (const TextCell& cell : screen.textCells) shownInText += cell.character != ' ' && cell.colour != Colour::black;
    for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{100, 26}}) {
        const auto cells = composeCells(screen, size);
        std::size_t shown = 0;
        std::u32string all;
        for (int row = 0; row < size.rows; ++row) all += rowText(cells, size, row) + U'\n';
        for (const TerminalCell& cell : cells) shown += cell.glyph != U' ';
        // Every character of the help is there, none of it cut away.
        EXPECT_EQ(shown, shownInText) << size.columns << "x" << size.rows;
        for (const std::u32string_view words : {U"Vorticlastrine", U"-> F10 = toggle automatic object generation",
                                                U"-> SPACE  = END", U"-> ESCAPE = This Help-Intro Screen"})
            EXPECT_NE(all.find(words), std::u32string::npos) << size.columns << "x" << size.rows;
    }
}

// Smaller still, rows are dropped from the middle for a marker line; the
// first line, and the keys that pause, show the help and end the program,
// stay, whatever the size.
TEST(TerminalPicture, IntroKeepsTheWayOutAtAnySize) {
    const HeadlessRun intro = runHeadless("");
    const struct {
        TerminalSize size;
        // Whether the "... enlarge" marker must appear; 79x18 fits the help without dropping rows
        // while 80x16 does not.
        bool dropsRows;
    } cases[] = {
        {{80, 16}, true}, {{79, 18}, false}, {{60, 12}, true}, {{40, 10}, true}, {{30, 20}, true}, {{16, 6}, true},
    };
    for (const auto& [size, dropsRows] : cases) {
        const auto cells = composeCells(intro.platform->screen, size);
        std::u32string all;
        for (int row = 0; row < size.rows; ++row) all += rowText(cells, size, row) + U'\n';
        const std::u32string marker = U"... enlarge";
        EXPECT_EQ(all.find(marker) != std::u32string::npos, dropsRows) << size.columns << "x" << size.rows;
        for (const std::u32string_view words : {U"-> 'p'", U"-> ESCAPE", U"-> SPACE", U"Rotation"})
            EXPECT_NE(all.find(words), std::u32string::npos)
                << size.columns << "x" << size.rows << ": " << std::string(words.begin(), words.end());
        // The marker stands between the top and the bottom.
        if (dropsRows) {
            // When rows are dropped, the marker must come after the first line's words and before
            // the END key line.
            EXPECT_LT(all.find(U"Rotation"), all.find(marker));
            EXPECT_LT(all.find(marker), all.find(U"-> SPACE"));
        }
    }
    // Even at 80x16, with rows dropped, the END line and the title are still found whole.
    const auto cells = composeCells(intro.platform->screen, TerminalSize{80, 16});
    std::u32string all;
    for (int row = 0; row < 16; ++row) all += rowText(cells, {80, 16}, row);
    EXPECT_NE(all.find(U"-> SPACE  = END"), std::u32string::npos);
    EXPECT_NE(all.find(U"Vorticlastrine"), std::u32string::npos);
}

TEST(TerminalPicture, GraphicsFitCentredInFourToThree) {
    const Frames frames;
    const TerminalSize size{80, 24};
    const auto cells = composeCells(frames.run.platform->screen, size);
    // 24 rows of 4 dots make 96; 4:3 gives 128 dots, 64 columns, centred.
    int leftmost = size.columns, rightmost = -1, lit = 0;
    for (int row = 0; row < size.rows; ++row)
        for (int column = 0; column < size.columns; ++column) {
            const TerminalCell& cell = cells[static_cast<std::size_t>(row * size.columns + column)];
            if (cell.glyph == U' ') continue;
            EXPECT_TRUE(cell.glyph >= brailleFirst && cell.glyph <= brailleLast);
            leftmost = std::min(leftmost, column);
            rightmost = std::max(rightmost, column);
            ++lit;
        }
    // (80 - 64) / 2 = 8 columns are free on each side, so lit cells must lie in columns 8 to 71.
    EXPECT_GE(leftmost, 8);
    EXPECT_LE(rightmost, 71);
    // Makes sure a real picture was drawn, not just blanks.
    EXPECT_GT(lit, 100);
}

// The picture is 4:3 in pixels for the shape of cell the terminal reports:
// within half a cell of it across or down, whichever the terminal bounds.
TEST(TerminalPicture, PictureIsFourToThreeForTheCellShape) {
    for (const CellShape shape : {CellShape{1, 2}, CellShape{6, 13}, CellShape{9, 20}, CellShape{7, 16}, CellShape{1, 1}})
        for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{200, 70}, TerminalSize{100, 80},
                                        TerminalSize{16, 6}}) {
            // placePicture gives the picture's size in cells (across, down) and its top-left cell
            // (left, top).
            const PicturePlace place = placePicture(size, shape);
            const double width = place.across * shape.width, height = place.down * shape.height;
            // If the picture fills every column, width is the bound and the height was rounded;
            // otherwise the reverse.
            const bool acrossBound = place.across == size.columns;
            // The free side is rounded to whole cells.
            const double slack = acrossBound ? 0.5 * shape.height / height : 0.5 * shape.width / width;
            EXPECT_NEAR(width / height, 4.0 / 3.0, 4.0 / 3.0 * slack * 1.01)
                << shape.width << ":" << shape.height << " in " << size.columns << "x" << size.rows;
            EXPECT_TRUE(place.across <= size.columns && place.down <= size.rows);
            // Centred by integer halving, so an odd leftover cell goes to the right or bottom.
            EXPECT_EQ(place.left, (size.columns - place.across) / 2);
            EXPECT_EQ(place.top, (size.rows - place.down) / 2);
        }
}

// Each cell, worked out block by block from the pixels: dot (dx, dy) is lit
// when any pixel of its block is; the cell takes the glyph of its lit dots
// and the colour most of its lit pixels have, the lowest on a tie.
TerminalCell referenceCell(const GraphicsScreen& screen, const CellEncoding& encoding, const PicturePlace& place,
                           int cellColumn, int cellRow) {
    // The total dots across and down over the whole placed picture.
    const int across = place.across * encoding.dotsAcross, down = place.down * encoding.dotsDown;
    // Dot i starts at pixel i * pixels / dots: with 640 pixels over 128 dots, dot 3 covers 15 to
    // 19.
    const auto start = [](int i, int dots, int pixels) { return i * pixels / dots; };
    const auto end = [&](int i, int dots, int pixels) {
        // Each dot gets at least one pixel, so enlarged dots share: 480 pixels over 1000 dots put
        // dots 0, 1 and 2 all on pixel 0. The min keeps the last dot on the screen.
        return std::min(pixels, std::max(start(i, dots, pixels) + 1, start(i + 1, dots, pixels)));
    };
    // Lit pixels are counted per colour over the whole cell, not per dot.
    int count[Colour::count] = {};
    unsigned bits = 0;
    for (int dx = 0; dx < encoding.dotsAcross; ++dx)
        for (int dy = 0; dy < encoding.dotsDown; ++dy) {
            const int dotColumn = cellColumn * encoding.dotsAcross + dx, dotRow = cellRow * encoding.dotsDown + dy;
            for (int y = start(dotRow, down, screenHeight); y < end(dotRow, down, screenHeight); ++y)
                for (int x = start(dotColumn, across, screenWidth); x < end(dotColumn, across, screenWidth); ++x)
                    if (const ColourIndex c = pixelAt(screen, x, y); c != Colour::black) {
                        // dotBit gives each dot its bit in the glyph index; a dot is set by any
                        // lit pixel of its block.
                        bits |= encoding.dotBit[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)];
                        ++count[c];
                    }
        }
    // A cell with no lit dot is the default blank cell.
    if (bits == 0) return {};
    // max_element returns the first largest count, so a tie goes to the lowest colour index.
    return {encoding.glyphs[bits], static_cast<ColourIndex>(std::max_element(count, count + Colour::count) - count)};
}

TEST(TerminalPicture, CellsAreTheDotsAndMajorityColourOfTheirBlocks) {
    const Frames frames;
    // Reductions, where each pixel is one dot's, and enlargements (more dots
    // than pixels), where neighbouring dots share pixels.
    for (const CellEncoding& encoding : cellEncodings)
        for (const CellShape shape : {CellShape{1, 2}, CellShape{6, 13}})
            for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{160, 60}, TerminalSize{200, 70},
                                            TerminalSize{16, 6}, TerminalSize{333, 100}, TerminalSize{700, 500}})
                for (const GraphicsScreen* screen : {static_cast<const GraphicsScreen*>(&frames.run.platform->screen),
                                                     &frames.turned}) {
                    // The view fixes size, cell shape and encoding, with its last two fields left
                    // default.
                    const auto cells = composeCells(*screen, CellView{size, shape, &encoding, {}, {}});
                    const PicturePlace place = placePicture(size, shape);
                    for (int row = 0; row < size.rows; ++row)
                        for (int column = 0; column < size.columns; ++column) {
                            // Cells outside the placed picture must be blank.
                            const bool inside = row >= place.top && row < place.top + place.down &&
                                                column >= place.left && column < place.left + place.across;
                            const TerminalCell expected =
                                inside ? referenceCell(*screen, encoding, place, column - place.left, row - place.top)
                                       : TerminalCell{};
                            // ASSERT stops at the first wrong cell instead of flooding the log.
                            ASSERT_EQ(cells[static_cast<std::size_t>(row * size.columns + column)], expected)
                                << encoding.name << " " << size.columns << "x" << size.rows << " at " << column
                                << "," << row;
                        }
                }
}

// The vector scan of the pixels gives the portable scan's cells exactly,
// whatever the sizes and the ink: here the whole scene turning (lines of
// every colour crossing, three and more in a column of a cell), a picture
// drawn past the screen's edges, and one whose ink ends mid-chunk.
TEST(TerminalPicture, VectorScanMatchesThePortableScan) {
    if (!hasVectorScan()) GTEST_SKIP() << "this build has no vector scan";
    HeadlessRun full = runHeadless("Enter Up*7 F3 F4 F5 * * * *", 1.0);
    // Three turns of the full scene, then a picture with one line drawn past the right edge and
    // one running the full height at the right edge.
    std::vector<GraphicsScreen> screens = framesAt(full, {0.0f, 37.0f, 211.0f});
    GraphicsScreen corner;
    openGraphicsScreen(corner);
    drawLine(corner, 500.0f, 470.0f, 700.0f, 300.0f, Colour::yellow);
    drawLine(corner, 630.0f, 479.0f, 639.0f, 0.0f, Colour::lightRed);
    screens.push_back(corner);
    for (const GraphicsScreen& screen : screens)
        for (const CellEncoding& encoding : cellEncodings)
            for (const CellShape shape : {CellShape{1, 2}, CellShape{6, 13}, CellShape{9, 18}})
                for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{160, 60}, TerminalSize{200, 70},
                                                TerminalSize{16, 6}, TerminalSize{333, 100}}) {
                    const CellView view{size, shape, &encoding, {}, {}};
                    const std::size_t count = static_cast<std::size_t>(size.columns) * static_cast<std::size_t>(size.rows);
                    std::vector<TerminalCell> portable(count), vector(count);
                    // Both scans fill separate buffers from the same screen and view.
                    composeGraphicsCells(screen, view, portable, PixelScan::portable);
                    composeGraphicsCells(screen, view, vector, PixelScan::vector);
                    // The first cell that differs; the message prints both scans' glyph and colour
                    // for it.
                    const auto differing = std::mismatch(vector.begin(), vector.end(), portable.begin()).first;
                    ASSERT_EQ(differing, vector.end())
                        << encoding.name << " " << size.columns << "x" << size.rows << " cells " << shape.width << "x"
                        << shape.height << ": cell " << differing - vector.begin() << " is U+" << std::hex
                        << static_cast<unsigned>(differing->glyph) << " in " << std::dec << int{differing->colour}
                        << ", not U+" << std::hex
                        << static_cast<unsigned>(portable[static_cast<std::size_t>(differing - vector.begin())].glyph)
                        << " in " << std::dec
                        << int{portable[static_cast<std::size_t>(differing - vector.begin())].colour};
                }
}

// Each encoding's glyphs: a blank for no dots, then one glyph per pattern,
// all different, ASCII where it says so.
TEST(TerminalPicture, EncodingsHaveAGlyphForEveryPattern) {
    for (const CellEncoding& encoding : cellEncodings) {
        // One glyph per dot pattern: an encoding of 8 dots needs 256.
        EXPECT_EQ(encoding.glyphs.size(), std::size_t{1} << (encoding.dotsAcross * encoding.dotsDown)) << encoding.name;
        EXPECT_EQ(encoding.glyphs[0], U' ') << encoding.name;
        unsigned allBits = 0;
        for (int dx = 0; dx < encoding.dotsAcross; ++dx)
            for (int dy = 0; dy < encoding.dotsDown; ++dy) allBits |= encoding.dotBit[dx][dy];
        // The bits OR together to glyphs.size() - 1 only when dotBit uses every low bit, so every
        // pattern indexes a glyph.
        EXPECT_EQ(allBits + 1, encoding.glyphs.size()) << encoding.name;
        const std::set<char32_t> distinct(encoding.glyphs.begin(), encoding.glyphs.end());
        // No two patterns share a glyph.
        EXPECT_EQ(distinct.size(), encoding.glyphs.size()) << encoding.name;
        const bool ascii = std::all_of(encoding.glyphs.begin(), encoding.glyphs.end(), [](char32_t g) { return g < 0x80; });
        // A glyph table all in ASCII must be exactly one not marked as needing Unicode.
        EXPECT_EQ(ascii, !encoding.needsUnicode) << encoding.name;
    }
}

TEST(TerminalPicture, TooSmallAsksToEnlarge) {
    const Frames frames;
    // At 15x5 the terminal is too small for the picture, and the text asks for a larger one.
    const TerminalSize size{15, 5};
    const auto cells = composeCells(frames.run.platform->screen, size);
    std::u32string all;
    for (int row = 0; row < size.rows; ++row) all += rowText(cells, size, row);
    EXPECT_NE(all.find(U"enlarge"), std::u32string::npos);
}

// The bytes, replayed, give exactly the picture; only changes are sent.
TEST(TerminalPicture, EncoderSendsChangesThatReproduceThePicture) {
    const Frames frames;
    for (const ColourDepth depth : {ColourDepth::none, ColourDepth::ansi16, ColourDepth::ansi256, ColourDepth::trueColour}) {
        // Without colours only the glyphs can be compared.
        const auto shown_as = [depth](std::vector<TerminalCell> cells) {
            cells = visible(std::move(cells));
            if (depth == ColourDepth::none)
                for (TerminalCell& cell : cells)
                    if (cell.glyph != U' ') cell.colour = Colour::white;
            return cells;
        };
        for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{160, 60}}) {
            // ShownCells records what the terminal holds, so each encodeFrame sends only the cells
            // that differ from it.
            ShownCells shown;
            MiniTerminal terminal(size, depth == ColourDepth::none);
            // The first frame, from an empty record, is a full repaint.
            const std::string repaint = encodeFrame(frames.run.platform->screen, size, depth, shown);
            terminal.feed(repaint);
            EXPECT_EQ(terminal.cells, shown_as(composeCells(frames.run.platform->screen, size)));
            // The same picture again sends nothing at all.
            EXPECT_EQ(encodeFrame(frames.run.platform->screen, size, depth, shown), "");

            const std::string turn = encodeFrame(frames.turned, size, depth, shown);
            terminal.feed(turn);
            EXPECT_EQ(terminal.cells, shown_as(composeCells(frames.turned, size)));
            // A picture turned by 1 changes only part of the cells, so its update must be shorter
            // than the repaint.
            EXPECT_LT(turn.size(), repaint.size());
            // Each update is wrapped in synchronized output, mode 2026, opened and closed.
            EXPECT_TRUE(turn.starts_with("\x1b[?2026h") && turn.ends_with("\x1b[?2026l"));
        }
    }
}

// The 256-colour indices are the nearest of xterm's cube and grey ramp to
// each VGA colour, so brown is a brown (#af5f00) and not the theme's yellow.
TEST(TerminalPicture, IndexedColoursAreTheNearest) {
    // xterm's 256 colours: 16–231 a 6x6x6 cube over these levels, 232–255 a grey ramp of 8 + 10k;
    // index 130 gives cube 114, so levels 3, 1, 0 and RGB 175, 95, 0.
    const auto rgbOf = [](int index) {
        static constexpr int levels[] = {0, 95, 135, 175, 215, 255};
        if (index >= 232) return std::array<int, 3>{8 + 10 * (index - 232), 8 + 10 * (index - 232), 8 + 10 * (index - 232)};
        const int cube = index - 16;
        return std::array<int, 3>{levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
    };
    for (int colour = 0; colour < Colour::count; ++colour) {
        const Rgb vga = vgaPalette[static_cast<std::size_t>(colour)];
        const auto distance = [&](int index) {
            const auto rgb = rgbOf(index);
            return (rgb[0] - vga.red) * (rgb[0] - vga.red) + (rgb[1] - vga.green) * (rgb[1] - vga.green) +
                   (rgb[2] - vga.blue) * (rgb[2] - vga.blue);
        };
        // The search covers only 16 to 255, the indices rgbOf defines.
        int nearest = 16;
        for (int index = 16; index < 256; ++index)
            if (distance(index) < distance(nearest)) nearest = index;
        // Distances are compared, not indices, so an equally near index also passes.
        EXPECT_EQ(distance(indexed256OfVga[static_cast<std::size_t>(colour)]), distance(nearest)) << colour;
    }
    EXPECT_EQ(rgbOf(indexed256OfVga[Colour::brown]), (std::array<int, 3>{175, 95, 0}));
}

// Frame after frame, the terminal shows exactly the picture, whatever came
// before: text and graphics in turn, a picture that shrinks to a corner or
// to nothing, pictures enlarged past one pixel a dot, and a change of the
// cell shape.
TEST(TerminalPicture, EncodedFramesFollowThePicture) {
    const HeadlessRun intro = runHeadless("");
    HeadlessRun full = runHeadless("Enter Up*7 F3 F4 F5", 1.0);
    // Steps: the intro, three turns, then corner, dark, the intro again, the first turn, corner
    // and the second turn, ten in all.
    std::vector<GraphicsScreen> screens{intro.platform->screen};
    for (const GraphicsScreen& frame : framesAt(full, {0.0f, 1.0f, 90.0f})) screens.push_back(frame);
    GraphicsScreen corner;
    openGraphicsScreen(corner);
    drawLine(corner, 600.0f, 470.0f, 639.0f, 479.0f, Colour::lightGreen);
    GraphicsScreen dark = corner;
    clearScreen(dark);
    dark.graphicsDrawn = true;  // graphics with nothing lit
    for (const GraphicsScreen& screen : {corner, dark, screens[0], screens[1], corner, screens[2]}) screens.push_back(screen);
    for (const TerminalSize size : {TerminalSize{80, 24}, TerminalSize{700, 500}, TerminalSize{16, 6}}) {
        ShownCells shown;
        MiniTerminal terminal(size);
        for (std::size_t step = 0; step < screens.size(); ++step) {
            // Steps 0 to 6 use 1:2 cells and the rest 6:13, so the cell shape changes at the first
            // turn's second showing.
            const CellView view{size, step < 7 ? CellShape{1, 2} : CellShape{6, 13}, &brailleCells, {}, {}};
            // One ShownCells across all steps, so each update builds on what the previous steps
            // left on the terminal.
            terminal.feed(encodeFrame(screens[step], view, ColourDepth::ansi16, shown));
            const std::vector<TerminalCell> expected = visible(composeCells(screens[step], view));
            const auto differing = std::mismatch(terminal.cells.begin(), terminal.cells.end(), expected.begin()).first;
            ASSERT_EQ(differing, terminal.cells.end())
                << size.columns << "x" << size.rows << " step " << step << ": cell " << differing - terminal.cells.begin();
        }
    }
}

TEST(TerminalPicture, ResizeRepaintsFromAClearScreen) {
    const Frames frames;
    ShownCells shown;
    // The first frame at 80x24 fills the record; the same picture at a new size must then start
    // with a clear.
    encodeFrame(frames.run.platform->screen, TerminalSize{80, 24}, ColourDepth::ansi16, shown);
    const std::string resized = encodeFrame(frames.run.platform->screen, TerminalSize{100, 30}, ColourDepth::ansi16, shown);
    EXPECT_NE(resized.find("\x1b[2J"), std::string::npos);
    MiniTerminal terminal({100, 30});
    terminal.feed(resized);
    // The replayed resize alone, with no earlier bytes, must give the whole picture at 100x30.
    EXPECT_EQ(terminal.cells, visible(composeCells(frames.run.platform->screen, TerminalSize{100, 30})));
}
}  // namespace
